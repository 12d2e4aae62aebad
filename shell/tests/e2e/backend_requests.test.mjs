// The page's requests in the real shell: the backend on this computer is asked without a CORS
// preflight and its answers are read even when it sends no CORS headers; a server at another
// address is still asked with CORS and stays unreadable without them.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, describe, it } from "node:test";

import { Desktop, ShellSession } from "./harness.mjs";

// A server that answers every request with its method and path, and no CORS headers at all.
async function plainServer(host) {
  const seen = [];
  const server = createServer((request, response) => {
    seen.push({ method: request.method, path: request.url, key: request.headers.authorization ?? "" });
    response.writeHead(200, { "content-type": "application/json" });
    response.end(JSON.stringify({ method: request.method, path: request.url }));
  });
  await new Promise((resolve) => server.listen(0, host, resolve));
  return { seen, url: `http://${host}:${server.address().port}`, close: () => server.close() };
}

// A request as the API client makes it: the access key in a header, a JSON body.
const ask = (session, url) =>
  session.executeAsync(
    `const [url, done] = arguments;
     fetch(url, { method: "PUT", headers: { Authorization: "Bearer key-1", "Content-Type": "application/json" }, body: "{}" })
       .then((answer) => answer.json())
       .then((value) => done({ value }), (error) => done({ error: String(error) }));`,
    [url],
  );

describe("requests from the shell's page", () => {
  let desktop;
  let session;
  let servers;

  before(async () => {
    desktop = await Desktop.start();
    servers = { local: await plainServer("127.0.0.1"), elsewhere: await plainServer("127.0.0.2") };
    session = await ShellSession.start(desktop);
  });

  after(async () => {
    for (const server of Object.values(servers ?? {})) server.close();
    await desktop?.stop();
  });

  it("asks the backend on this computer at once, key and body included, and reads its answer", async () => {
    const answer = await ask(session, `${servers.local.url}/api/settings`);
    assert.deepEqual(answer, { value: { method: "PUT", path: "/api/settings" } });
    assert.deepEqual(servers.local.seen, [{ method: "PUT", path: "/api/settings", key: "Bearer key-1" }]);
  });

  it("keeps CORS for paths outside the API and for a server at another address", async () => {
    for (const url of [`${servers.local.url}/other`, `${servers.elsewhere.url}/api/settings`]) {
      const answer = await ask(session, url);
      assert.ok(answer.error, `${url} answered ${JSON.stringify(answer)}`);
    }
    // Without the server's consent the request itself is never sent.
    assert.ok(!servers.local.seen.some((entry) => entry.path === "/other" && entry.method === "PUT"));
    assert.ok(!servers.elsewhere.seen.some((entry) => entry.method === "PUT"));
  });
});
