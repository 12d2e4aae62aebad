// Reaching the service through the private network is the shell's alone: the
// start-up, the API client and the sign-in page load this module there, and a
// browser never does.
export type Reachability = typeof import("./index.ts");

export function loadReachability(): Promise<Reachability> {
  return import("./index.ts");
}
