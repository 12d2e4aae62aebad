// The API requests under way, so that work which can wait (the offline copy's
// warm-up) starts only once the page has what it shows.
type Watcher = () => void;

let underWay = 0;
const watchers = new Set<Watcher>();

function changed(): void {
  for (const watcher of watchers) watcher();
}

/** Counts `work` as a request under way until it settles, and hands it back. */
export function trackRequest<T>(work: Promise<T>): Promise<T> {
  underWay += 1;
  changed();
  return work.finally(() => {
    underWay -= 1;
    changed();
  });
}

export function requestsUnderWay(): number {
  return underWay;
}

/** Calls `watcher` whenever a request starts or settles; gives the function that stops it. */
export function watchRequests(watcher: Watcher): () => void {
  watchers.add(watcher);
  return () => watchers.delete(watcher);
}
