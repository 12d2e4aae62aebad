// For the stand-in's own tests: a server listening on a free loopback port.
import type { Server } from "node:http";
import type { AddressInfo } from "node:net";

export async function listenOnFreePort(server: Server): Promise<{ base: string; close: () => Promise<void> }> {
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", () => resolve()));
  const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  const close = () =>
    new Promise<void>((done) => {
      server.close(() => done());
      server.closeAllConnections();
    });
  return { base, close };
}
