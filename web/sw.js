// Keeps the playground working offline: every file of the page is stored at
// the first visit and served from the store after.  The build writes the
// list and a version that changes with the files, so that a new build
// replaces the old store as a whole.
const version = "@VERSION@";
const files = @FILES@;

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

self.addEventListener("fetch", (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== "GET" || url.origin !== location.origin) return;
  e.respondWith(caches.open(version)
    .then((c) => c.match(e.request, { ignoreSearch: true }))
    .then((hit) => hit || fetch(e.request)));
});
