// The page's service worker: every file the page loads is kept, so that the page opens and runs
// without a network once it has been visited. The network comes first (a new build is picked up at
// once); the kept copy answers when there is none.
'use strict';

const CACHE = 'tivrolan-v1';
const FILES = ['./', 'index.html', 'page.js', 'page.css', 'speaker_worklet.js', 'blink_worker.js', 'tivrolan.js', 'tivrolan.wasm',
               'icon.svg', 'manifest.webmanifest'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(CACHE).then((cache) => cache.put(request, copy));
    }
    return response;
  }).catch(() => caches.match(request, { ignoreSearch: true }).then((kept) => kept || Response.error())));
});
