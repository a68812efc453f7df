// Keeps the playground working offline: the page's files are stored at the
// first visit and served from the store after.  The build writes the list
// and a version that changes with the files, so that a new build replaces
// the old store as a whole.  Ghostscript, most of the page's weight, is
// fetched only when the page asks for it: it is stored as it passes through,
// so that it is never fetched twice.
const version = "@VERSION@";
const files = @FILES@;
const lazy = new Set(@LAZY@.map((f) => new URL(f, self.location).href));

self.addEventListener("install", (e) => {
  // Revalidated, not refetched: the page has just loaded most of these, and
  // the server answers "not modified" for those without sending them again.
  const requests = files.map((f) => new Request(f, { cache: "no-cache" }));
  e.waitUntil(caches.open(version).then((c) => c.addAll(requests)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (e) => {
  e.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k !== version).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

async function answer(request) {
  const cache = await caches.open(version);
  const hit = await cache.match(request, { ignoreSearch: true });
  if (hit) return hit;
  const response = await fetch(request);
  const url = new URL(request.url);
  url.search = "";
  if (response.ok && lazy.has(url.href)) await cache.put(url.href, response.clone());
  return response;
}

self.addEventListener("fetch", (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== "GET" || url.origin !== location.origin) return;
  e.respondWith(answer(e.request));
});
