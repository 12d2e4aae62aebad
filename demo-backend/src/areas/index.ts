// Every area of the stand-in backend; each registers its own endpoints.
// Add one import and one entry per area.
import type { Area } from "./area.ts";
import { settingsArea } from "./settings.ts";

export const AREAS: Area[] = [settingsArea];
