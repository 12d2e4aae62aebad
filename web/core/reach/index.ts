// Seam for the reachability routines (finding the server, the private-network
// relay, phone recovery). Until they are built the server counts as reachable
// as configured and recovery reports failure, so the phone steps do nothing.

export async function ensureReachable(): Promise<void> {}

/** Tries to make the server reachable again; true when it is. */
export async function recoverReachability(): Promise<boolean> {
  return false;
}

/** Called on a phone when the app comes back to the foreground. */
export function reconnectOnResume(): void {}
