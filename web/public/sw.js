// Keeps the interface's shell pages so an installed app opens without a
// network. Data (/api) is never cached here.
const CACHE = "mirovela-shell-v1";
// The digest of every built file, written in by the build. The page's own
// scripts can write into this cache too, so a cached answer is served only
// while its body is exactly the built file; anything else goes to the network.
const BUILT_FILES = {};
const PRECACHE = ["/", "/index.html", "/manifest.webmanifest", "/icon-192.png", "/icon-512.png"];
// Built files carry a content hash in their names and never go stale.
const HASHED_ASSET = /\/assets\/[^/]*-[A-Za-z0-9_-]{8,}\.(?:js|css|woff2?)$/;

// The backend's answers go straight to the network without waking this worker
// (where the browser can route requests around it): passing every request
// through a worker that only lets it go costs each read tens of milliseconds.
function routeApiAroundWorker(event) {
  if (typeof event.addRoutes !== "function") return Promise.resolve();
  const paths = ["/api", "/api/*"];
  return event.addRoutes(paths.map((urlPattern) => ({ condition: { urlPattern }, source: "network" }))).catch((e) => {
    self.__routeError = String(e);
  });
}

self.addEventListener("install", (event) => {
  event.waitUntil(Promise.all([routeApiAroundWorker(event), caches.open(CACHE).then((cache) => cache.addAll(PRECACHE))]).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((name) => name !== CACHE).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

function base64(bytes) {
  let text = "";
  for (const byte of new Uint8Array(bytes)) text += String.fromCharCode(byte);
  return btoa(text);
}

/** The cached answer for a path when it is the built file, else nothing. */
async function builtAnswer(cache, request, path) {
  const expected = Object.hasOwn(BUILT_FILES, path) ? BUILT_FILES[path] : undefined;
  if (!expected) return undefined;
  const cached = await cache.match(request);
  if (!cached) return undefined;
  const digest = await crypto.subtle.digest("SHA-256", await cached.clone().arrayBuffer());
  return base64(digest) === expected ? cached : undefined;
}

async function cacheFirst(request) {
  const cache = await caches.open(CACHE);
  const cached = await builtAnswer(cache, request, new URL(request.url).pathname);
  if (cached) return cached;
  const answer = await fetch(request);
  if (answer.ok) await cache.put(request, answer.clone());
  return answer;
}

async function networkFirst(request) {
  const cache = await caches.open(CACHE);
  try {
    const answer = await fetch(request);
    if (request.mode === "navigate" && answer.ok) await cache.put("/index.html", answer.clone());
    return answer;
  } catch (failure) {
    const cached = (await builtAnswer(cache, request, new URL(request.url).pathname)) ?? (await builtAnswer(cache, "/index.html", "/index.html"));
    if (cached) return cached;
    throw failure;
  }
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  if (url.pathname.startsWith("/api")) return;
  event.respondWith(HASHED_ASSET.test(url.pathname) ? cacheFirst(request) : networkFirst(request));
});
