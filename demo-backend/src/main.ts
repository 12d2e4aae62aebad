// Mirovela demo backend — a STAND-IN for the real backend service.
//
// The real secretary (mail sync, calendar, models) is a separate program and is
// not part of this repository. This small Node.js server implements the same
// HTTP contract under /api over seeded, in-memory sample data, so that the web
// interface and the desktop shell can be run and tested end to end without it.
// It also serves the built interface (web/dist) at its root.
//
// Environment:
//   MIROVELA_DEMO_KEY     access key accepted by /api/auth/login (default "demo-key",
//                         which is printed at start; a key set here is not printed)
//   MIROVELA_DEMO_HOST    address to listen on (default 127.0.0.1)
//   MIROVELA_DEMO_PORT    port (default 8000; 0 picks a free one)
//   MIROVELA_DEMO_STATIC  folder of the built interface (default ../web/dist)
//   MIROVELA_DEMO_TEST=1  enables POST /api/__test/reset and /api/__test/state
//   MIROVELA_DEMO_COMPRESS=0  sends every answer uncompressed (default: gzip to clients that accept it)
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { createDemoServer } from "./server.ts";

const here = dirname(fileURLToPath(import.meta.url));
const DEMO_DEFAULT_KEY = "demo-key";
const accessKey = process.env.MIROVELA_DEMO_KEY || DEMO_DEFAULT_KEY;
const usingDefaultKey = accessKey === DEMO_DEFAULT_KEY;
const host = process.env.MIROVELA_DEMO_HOST || "127.0.0.1";
const port = Number(process.env.MIROVELA_DEMO_PORT ?? "8000");
const staticDir = process.env.MIROVELA_DEMO_STATIC || join(here, "..", "..", "web", "dist");
const testMode = process.env.MIROVELA_DEMO_TEST === "1";
const compress = process.env.MIROVELA_DEMO_COMPRESS !== "0";

if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`MIROVELA_DEMO_PORT: недопустимый порт ${process.env.MIROVELA_DEMO_PORT}`);
  process.exit(2);
}

const { server } = createDemoServer({ accessKey, staticDir, testMode, compress });
server.on("error", (failure) => {
  console.error(`Не удалось запустить демо-сервер: ${failure.message}`);
  process.exit(1);
});
server.listen(port, host, () => {
  const address = server.address();
  const actualPort = typeof address === "object" && address ? address.port : port;
  console.log(`Mirovela demo backend (stand-in for the real backend service)`);
  console.log(`listening on http://${host}:${actualPort}`);
  // The built-in demo key is shown so the demo can be signed into; a key the
  // user chose stays out of the terminal and its scroll-back.
  console.log(usingDefaultKey ? `access key: ${accessKey}` : "access key: the value of MIROVELA_DEMO_KEY");
  if (testMode) console.log("test mode: /api/__test endpoints enabled");
  if (!compress) console.log("answers are sent uncompressed");
});

for (const signal of ["SIGINT", "SIGTERM"] as const) {
  process.on(signal, () => {
    server.close(() => process.exit(0));
    server.closeAllConnections();
  });
}
