// The frame's parts that show only once its reads have answered (running jobs,
// reminders). They load beside those reads, after the frame is first drawn, so
// they stay out of the first script.
import { lazy, Suspense, type ComponentProps } from "react";

const loadJobCards = () => import("./JobCards.tsx");
const loadRemindersStrip = () => import("./RemindersStrip.tsx");

/** Starts loading the parts; called when the frame mounts. */
export function preloadLateParts(): void {
  void loadJobCards().catch(() => {});
  void loadRemindersStrip().catch(() => {});
}

const LazyJobCard = lazy(() => loadJobCards().then(({ JobCard }) => ({ default: JobCard })));
const LazyJobStrip = lazy(() => loadJobCards().then(({ JobStrip }) => ({ default: JobStrip })));
const LazyRemindersStrip = lazy(() => loadRemindersStrip().then(({ RemindersStrip }) => ({ default: RemindersStrip })));

export function JobCard(props: ComponentProps<typeof LazyJobCard>) {
  return (
    <Suspense fallback={null}>
      <LazyJobCard {...props} />
    </Suspense>
  );
}

export function JobStrip(props: ComponentProps<typeof LazyJobStrip>) {
  if (props.jobs.length === 0) return null;
  return (
    <Suspense fallback={null}>
      <LazyJobStrip {...props} />
    </Suspense>
  );
}

export function RemindersStrip(props: ComponentProps<typeof LazyRemindersStrip>) {
  if (props.reminders.length === 0) return null;
  return (
    <Suspense fallback={null}>
      <LazyRemindersStrip {...props} />
    </Suspense>
  );
}
