// Every area of the stand-in backend; each registers its own endpoints.
// Add one import and one entry per area.
import type { Area } from "./area.ts";
import { casesArea } from "./cases.ts";
import { chatArea } from "./chat.ts";
import { jobsArea } from "./jobs.ts";

export const AREAS: Area[] = [
  chatArea,
  casesArea,
  jobsArea,
];
