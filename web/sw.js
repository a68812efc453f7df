// Keeps the playground working offline: the page's files are stored at the
// first visit and served from the store after.  The build writes the list
// and a version that changes with the files, so that a new build replaces
// the old store as a whole.  Ghostscript's program, most of the page's
// weight, is fetched only when the page asks for it, and stored by the page
// itself in a store of its own, which this worker serves it from.
const version = "@VERSION@";
const gscache = "@GSCACHE@";
const files = @FILES@;

self.addEventListener("install", (e) => {
  // Revalidated, not refetched: the page has just loaded most of these, and
  // the server answers "not modified" for those without sending them again.
  const requests = files.map((f) => new Request(f, { cache: "no-cache" }));
  e.waitUntil(caches.open(version).then((c) => c.addAll(requests)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (e) => {
  e.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k !== version && k !== gscache).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

async function answer(request) {
  for (const name of [version, gscache]) {
    const hit = await (await caches.open(name)).match(request, { ignoreSearch: true });
    if (hit) return hit;
  }
  return fetch(request);
}

self.addEventListener("fetch", (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== "GET" || url.origin !== location.origin) return;
  e.respondWith(answer(e.request));
});
