// Offline once visited: registers the service worker (sw.js), which keeps the page's files.
//   Tivrolan.offline.keep(): registers it where the page may have one; `stats.offline` once it is
//     ready.
'use strict';

(() => {
  const { stats } = Tivrolan;

  // Secure pages only (a page on 127.0.0.1 or localhost is one). The page calls this once the
  // program runs, so that it costs the first frame nothing. The browser looks for a new sw.js (a new
  // build) at each visit, past its own cache and any the server allows.
  function keep() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext || location.protocol === 'file:') return;
    navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' }).then(() => navigator.serviceWorker.ready)
      .then(() => { stats.offline = true; }, () => {});
  }

  Tivrolan.offline = { keep };
})();
