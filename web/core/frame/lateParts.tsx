// The frame's parts that show only once its reads have answered (running jobs,
// reminders). They load beside those reads, after the frame is first drawn, so
// they stay out of the first script.
import { lazy, Suspense, type ComponentType } from "react";

const loadJobCards = () => import("./JobCards.tsx");
const loadRemindersStrip = () => import("./RemindersStrip.tsx");

/** Starts loading the parts; called when the frame mounts. */
export function preloadLateParts(): void {
  void loadJobCards().catch(() => {});
  void loadRemindersStrip().catch(() => {});
}

/** A part drawn once its code has arrived, and only while `shows` holds for its props. */
function latePart<Props extends object>(load: () => Promise<ComponentType<Props>>, shows: (props: Props) => boolean = () => true) {
  const Lazy = lazy(() => load().then((part) => ({ default: part })));
  return function LatePart(props: Props) {
    if (!shows(props)) return null;
    return (
      <Suspense fallback={null}>
        <Lazy {...props} />
      </Suspense>
    );
  };
}

export const JobCard = latePart(() => loadJobCards().then(({ JobCard }) => JobCard));
export const JobStrip = latePart(
  () => loadJobCards().then(({ JobStrip }) => JobStrip),
  (props) => props.jobs.length > 0,
);
export const RemindersStrip = latePart(
  () => loadRemindersStrip().then(({ RemindersStrip }) => RemindersStrip),
  (props) => props.reminders.length > 0,
);
