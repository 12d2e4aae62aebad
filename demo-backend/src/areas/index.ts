// Every area of the stand-in backend; each registers its own endpoints.
// Add one import and one entry per area.
import type { Area } from "./area.ts";
import { mailArea } from "./mail.ts";
import { composeArea } from "./compose.ts";
import { workArea } from "./work.ts";
import { chatArea } from "./chat.ts";
import { casesArea } from "./cases.ts";
import { jobsArea } from "./jobs.ts";
import { settingsArea } from "./settings.ts";

export const AREAS: Area[] = [mailArea, composeArea, workArea, chatArea, casesArea, jobsArea, settingsArea];
