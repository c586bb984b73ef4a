// The web page on slow, stalled and changing networks, served by a server of the test's own that
// shares one link of a given speed and latency among all requests, stops delivering on demand, or
// answers nothing at all: the program's files counted as they arrive and no failure while bytes
// come; a network that stops is said and the page goes on when it comes back; a visited page opens
// from its service worker when the server never answers; a new build used on the next visit behind
// a server that lets the browser guess how long to keep files, never a mix of two builds; and the
// project's own server (scripts/serve_page.py) with its compressed files and cache lifetimes.
//   node network_test.js <build-web/web> <generated font .inc>   (tests/e2e/page/run.sh runs it)
'use strict';

const childProcess = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const lib = require('./lib');

const [webDir] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const failures = [];
function check(ok, what) {
  if (!ok) failures.push(what);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
}

async function until(test, ms = 10000) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(50)) if (await test()) return true;
  return false;
}

const rowsText = (page) => page.$eval('#rows', (e) => e.textContent).catch(() => '');
const showing = (page, text, ms) => until(async () => (await rowsText(page)).replace(/ +/g, ' ').includes(text), ms);
const statusOf = (page) => page.$eval('#status', (e) => ({ text: e.textContent, failure: e.className === 'failure' }))
  .catch(() => ({ text: '', failure: false }));
const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
const MONTH_PROMPT = 'Enter a month number ?';
const DAY_PROMPT = 'Enter a day number ?';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
                '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json' };

// A server of the page's folder (`net.dir`, which may change, or `net.dirFor(name)`) over one shared link: `rate` bytes a
// second among all answers (0: as fast as it goes), each answer's first byte `latency` ms after its
// request. `paused` stops every answer where it is; `silent` leaves new requests unanswered (the
// server accepts and says nothing). `guessing` sends what a plain static server does (no
// Cache-Control, a Last-Modified of long ago: the browser keeps the file for as long as it guesses
// right), else no-store.
async function netServer(dir) {
  const net = { dir, rate: 0, latency: 0, paused: false, silent: false, guessing: false, requests: [] };
  const flows = [];
  net.flows = flows;  // the answers under way
  const held = new Set();
  const tickMs = 20;
  const timer = setInterval(() => {
    if (net.paused) return;
    let budget = net.rate ? (net.rate * tickMs) / 1000 : Infinity;
    // Round robin over the answers under way, a slice each, as one link shares out.
    while (budget > 0 && flows.length) {
      const share = Math.max(1, Math.floor(budget / flows.length));
      for (const flow of flows.slice()) {
        const n = Math.min(share, flow.body.length - flow.sent, budget);
        if (n > 0) {
          flow.res.write(flow.body.subarray(flow.sent, flow.sent + n));
          flow.sent += n;
          budget -= n;
        }
        if (flow.sent >= flow.body.length) {
          flow.res.end();
          flows.splice(flows.indexOf(flow), 1);
        }
        if (net.onSent) net.onSent(flow);
      }
      if (!net.rate) break;
    }
  }, tickMs);
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    net.requests.push(req.url);
    if (net.silent) {
      held.add(res);
      return;
    }
    // (The folder as given may hold ".." or a trailing slash, which a joined path loses.)
    const dir = path.resolve(net.dirFor ? net.dirFor(name) : net.dir);
    const file = path.join(dir, path.normalize(name));
    setTimeout(() => {
      if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
        res.writeHead(404, { 'Content-Length': 0 });
        res.end();
        return;
      }
      const body = lib.preloaded(req.url, file, fs.readFileSync(file));
      const headers = { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                        'Content-Length': body.length };
      if (net.guessing) headers['Last-Modified'] = 'Mon, 01 Jan 2024 00:00:00 GMT';
      else headers['Cache-Control'] = 'no-store';
      res.writeHead(200, headers);
      flows.push({ name, res, body, sent: 0 });
    }, net.latency);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  net.url = `http://127.0.0.1:${server.address().port}/`;
  net.close = () => {
    clearInterval(timer);
    for (const res of held) res.destroy();
    server.closeAllConnections();
    return new Promise((r) => server.close(r));
  };
  return net;
}

// Each page in a browser context of its own: no service worker, storage or cache of another.
async function openPage(browser, url) {
  const context = await lib.newContext(browser);
  const page = await context.newPage();
  await watchWasm(page);
  await recordFailures(page);
  // Closing the page closes its context, before the next is opened.
  const close = page.close.bind(page);
  let closing = null;
  page.close = () => {
    closing = closing || close().then(() => context.close()).catch(lib.quietRace);
    return closing;
  };
  await page.goto(url, { waitUntil: 'domcontentloaded', timeout: 60000 });
  return page;
}

// Every failure the status line says, however briefly, into window.__failures, from the start of
// every document of the page on.
function recordFailures(page) {
  return page.evaluateOnNewDocument(() => {
    window.__failures = [];
    const watch = () => {
      const status = document.getElementById('status');
      new MutationObserver(() => {
        if (status.className === 'failure') window.__failures.push(status.textContent);
      }).observe(status, { attributes: true, childList: true, characterData: true, subtree: true });
    };
    // (The document is parsed, before its deferred scripts run.)
    if (document.readyState !== 'loading') watch();
    else document.addEventListener('readystatechange', watch, { once: true });
  });
}
const failuresSaid = (page) => page.evaluate(() => window.__failures)
  .then((said) => said || ['(nothing watched the status line)'], () => ['(the page is gone)']);

// The status line and the program's start, looked at every 100 ms until its first frame.
async function watchStart(page, ms) {
  const seen = [];
  const end = Date.now() + ms;
  for (; Date.now() < end; await sleep(100)) {
    const s = await statusOf(page);
    const at = Date.now();
    if (!seen.length || seen.at(-1).text !== s.text) seen.push({ ...s, at });
    if (await page.evaluate(() => Module.stats.firstFrame > 0).catch(() => false)) return { seen, started: at };
  }
  return { seen, started: 0 };
}

// Whether keys reach the program: a month typed at its prompt brings the day's.
async function keysWork(page) {
  if (!(await showing(page, MONTH_PROMPT, 15000))) return false;
  await page.focus('#keyboard');
  await page.keyboard.type('7');
  await page.keyboard.press('Enter');
  return showing(page, DAY_PROMPT, 5000);
}

const buildOf = (dir) => fs.readFileSync(path.join(dir, 'index.html'), 'utf8').match(/name="tivrolan-build" content="([0-9a-f]+)"/)[1];

// ---- slow networks -----------------------------------------------------------------------------------

async function slowRun(browser) {
  const index = fs.readFileSync(path.join(webDir, 'index.html'), 'utf8');
  const bytes = (name) => Number(index.match(new RegExp(`data-${name}-bytes="([0-9]+)"`))[1]);
  const totalKb = Math.round((bytes('js') + bytes('wasm')) / 1024);

  // 18 KB/s with 800 ms latency: some twenty seconds for the page, twice the time it used to be given.
  const net = await netServer(webDir);
  net.rate = 18 * 1024;
  net.latency = 800;
  const began = Date.now();
  const page = await openPage(browser, net.url);
  const { seen, started } = await watchStart(page, 60000);
  const counts = seen.map((s) => s.text.match(/^Loading the program: ([0-9]+) of ([0-9]+) KB$/)).filter(Boolean);
  const rising = counts.every((m, i) => i === 0 || Number(m[1]) > Number(counts[i - 1][1]));
  check(counts.length >= 5 && rising && counts.every((m) => Number(m[2]) === totalKb),
        `on a slow link the status counts what has arrived of the ${totalKb} KB (${counts.map((m) => m[1]).join(', ')})`);
  const falsely = await failuresSaid(page);
  check(started > 0 && falsely.length === 0,
        `and says no failure while bytes come; the program starts after ${((started - began) / 1000).toFixed(1)} s` +
        (falsely.length ? ` (said "${falsely[0]}")` : ''));
  check(started > 0 && (await statusOf(page)).text === '' && (await keysWork(page)),
        'once it runs the status is clear and the keys reach it');
  await page.close();
  await net.close();
}

// The link stops in the middle of tivrolan.wasm for 13 s, then goes on (once the page's own files
// are in: with them held too, nothing of the page would run to say anything).
async function stallRun(browser) {
  const net = await netServer(webDir);
  net.rate = 64 * 1024;
  let stoppedAt = 0;
  net.onSent = (flow) => {
    const pageIn = net.requests.some((u) => /^\/page\.js\b/.test(u)) && net.flows.every((f) => /^tivrolan\./.test(f.name));
    if (!stoppedAt && flow.name === 'tivrolan.wasm' && flow.sent >= 100000 && pageIn) {
      net.paused = true;
      stoppedAt = Date.now();
    }
  };
  const page = await openPage(browser, net.url);
  await until(() => stoppedAt > 0, 20000);
  let saidAt = 0;
  let said = '';
  for (const end = stoppedAt + 13000; Date.now() < end; await sleep(100)) {
    const s = await statusOf(page);
    if (s.failure && !saidAt) {
      saidAt = Date.now();
      said = s.text;
    }
  }
  const after = (saidAt - stoppedAt) / 1000;
  check(saidAt > 0 && after >= 9 && after <= 12.5 && /stopped delivering/.test(said) && /[0-9]+ of [0-9]+ KB/.test(said),
        `a network that stops delivering is said after ten seconds without a byte (${after.toFixed(1)} s: "${said}")`);
  net.paused = false;
  const { started } = await watchStart(page, 20000);
  const s = await statusOf(page);
  check(started > 0 && !s.failure && s.text === '' && (await page.evaluate(() => Module.stats.failure)) === null &&
        (await keysWork(page)),
        `when it comes back the message goes, the program starts and the keys reach it ("${s.text}")`);
  await page.close();
  await net.close();
}

// ---- after a visit -----------------------------------------------------------------------------------

// A visited page, reloaded while its server accepts and never answers.
async function silentServerRun(browser) {
  const net = await netServer(webDir);
  const page = await openPage(browser, net.url);
  await until(() => page.evaluate(() => Module.stats.offline).catch(() => false), 15000);
  await showing(page, MONTH_PROMPT, 15000);
  net.silent = true;
  const began = Date.now();
  await page.reload({ waitUntil: 'domcontentloaded', timeout: 10000 }).catch(() => {});
  const { started } = await watchStart(page, 10000);
  const ms = started ? started - began : 0;
  check(started > 0 && ms < 3000 && (await keysWork(page)),
        `with a server that never answers, a visited page opens from what its worker kept and runs (${ms} ms)`);
  await page.close();
  await net.close();
}

// A build of the page, made from the one built, that differs in its program's files: tivrolan.js
// sets window.__buildMark, tivrolan.wasm carries a custom section of that mark; its name, sizes and
// the worker's digests are those of its files, as the build would have written them.
function makeBuild(from, mark) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `tivrolan-build-${mark}-`));
  for (const name of fs.readdirSync(from)) if (!/\.(gz|br)$/.test(name)) fs.copyFileSync(path.join(from, name), path.join(dir, name));
  const old = buildOf(from);
  const build = sha256(old + mark).slice(0, 16);
  const js = Buffer.concat([fs.readFileSync(path.join(dir, 'tivrolan.js')), Buffer.from(`\n;window.__buildMark = '${mark}';\n`)]);
  const section = Buffer.concat([Buffer.from([4]), Buffer.from('mark'), Buffer.from(mark)]);
  const wasm = Buffer.concat([fs.readFileSync(path.join(dir, 'tivrolan.wasm')), Buffer.from([0, section.length]), section]);
  fs.writeFileSync(path.join(dir, 'tivrolan.js'), js);
  fs.writeFileSync(path.join(dir, 'tivrolan.wasm'), wasm);
  const index = fs.readFileSync(path.join(dir, 'index.html'), 'utf8').replaceAll(old, build)
    .replace(/data-js-bytes="[0-9]+"/, `data-js-bytes="${js.length}"`)
    .replace(/data-wasm-bytes="[0-9]+"/, `data-wasm-bytes="${wasm.length}"`)
    .replace(/data-js-sha256="[0-9a-f]+"/, `data-js-sha256="${sha256(js)}"`)
    .replace(/data-wasm-sha256="[0-9a-f]+"/, `data-wasm-sha256="${sha256(wasm)}"`);
  fs.writeFileSync(path.join(dir, 'index.html'), index);
  const sw = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8').replaceAll(old, build)
    .replace(/\['([^']+)', '[0-9a-f]{64}'\]/g, (_, name) => {
      const file = name === './' ? 'index.html' : name.replace(/\?.*$/, '');
      return `['${name}', '${sha256(fs.readFileSync(path.join(dir, file)))}']`;
    });
  fs.writeFileSync(path.join(dir, 'sw.js'), sw);
  return { dir, build, mark };
}

// The mark of the WebAssembly the page compiles, into window.__wasmMark, from every document of
// the page on.
function watchWasm(page) {
  return page.evaluateOnNewDocument(() => {
    for (const name of ['instantiate', 'instantiateStreaming']) {
      const real = WebAssembly[name];
      if (!real) continue;
      WebAssembly[name] = function (...args) {
        return real.apply(this, args).then((result) => {
          const sections = result.module ? WebAssembly.Module.customSections(result.module, 'mark') : [];
          window.__wasmMark = sections.length ? new TextDecoder().decode(sections[0]) : '';
          return result;
        });
      };
    }
  });
}

// What build a visit runs, as marks: the page's (its build's name), tivrolan.js's and tivrolan.wasm's.
async function runningBuild(page, builds) {
  // (The page may be loading itself again meanwhile.)
  await until(() => page.evaluate(() => Module.stats.firstFrame > 0).catch(() => false), 15000);
  const got = await page.evaluate(() => ({ page: document.querySelector('meta[name="tivrolan-build"]').content,
                                            js: window.__buildMark, wasm: window.__wasmMark }));
  return { page: (builds.find((b) => b.build === got.page) || { mark: '?' }).mark, js: got.js || '?', wasm: got.wasm || '?' };
}
const whole = (r) => r.page === r.js && r.js === r.wasm && r.page !== '?';
const said = (r) => `page ${r.page}, tivrolan.js ${r.js}, tivrolan.wasm ${r.wasm}`;

async function newBuildRun(browser) {
  const a = makeBuild(webDir, 'A');
  const b = makeBuild(webDir, 'B');
  const net = await netServer(a.dir);
  net.guessing = true;
  try {
    await lib.needs('serviceWorker', 'a new build on the next visit', () => nextVisitRun(net, browser, a, b));
    await twoBuildsRun(net, browser, a, b);
  } finally {
    await net.close();
    for (const build of [a, b]) fs.rmSync(build.dir, { recursive: true, force: true });
  }
}

// Visits of the same browser, the server's build changed between them (the service worker's).
async function nextVisitRun(net, browser, a, b) {
  const context = await lib.newContext(browser);
  const visit = async () => {
    const page = await context.newPage();
    await watchWasm(page);
    await page.goto(net.url, { waitUntil: 'domcontentloaded' });
    return page;
  };
  let page = await visit();
  await until(() => page.evaluate(() => Module.stats.offline), 15000);
  const first = await runningBuild(page, [a, b]);
  await page.close();
  net.dir = b.dir;
  page = await visit();
  const second = await runningBuild(page, [a, b]);
  // The new build is fetched and kept in the background meanwhile.
  const kept = await until(() => page.evaluate((name) => caches.has(name), `tivrolan-${b.build}`), 15000);
  await page.close();
  await sleep(500);
  page = await visit();
  const third = await runningBuild(page, [a, b]);
  check(first.page === 'A' && whole(first) && whole(second) && kept && third.page === 'B' && whole(third),
        `a new build, behind a server that lets the browser guess, is used on the next visit, each visit one build whole ` +
        `(${said(first)}; ${said(second)}; ${said(third)})`);
  await page.close();
  await context.close().catch(lib.quietRace);
}

async function twoBuildsRun(net, browser, a, b) {
  // A first visit (no worker yet) whose page is of build A while the server's program is B's, as a
  // cache on the way that kept the page past its build gives: the page fetches itself again past
  // the caches and runs build B whole; where the server itself keeps giving two builds, the page
  // says so and does not run.
  let pages = 0;
  net.dirFor = (name) => (name === 'index.html' && pages++ === 0 ? a.dir : b.dir);
  let page = await openPage(browser, net.url);
  const healed = await runningBuild(page, [a, b]);
  await page.close();
  check(pages >= 2 && healed.page === 'B' && whole(healed),
        `a page given another build's program loads itself again and runs one build whole (${said(healed)})`);
  net.dirFor = (name) => (name === 'index.html' ? a.dir : b.dir);
  page = await openPage(browser, net.url);
  const saidOnce = await until(async () => (await statusOf(page)).failure, 10000);
  const text = (await statusOf(page)).text;
  const ran = await page.evaluate(() => Module.stats.firstFrame > 0 || window.__buildMark !== undefined);
  check(saidOnce && /two different builds/.test(text) && !ran,
        `a server that keeps giving two builds is said, and neither runs ("${text}")`);
  await page.close();
}

// ---- the project's server ----------------------------------------------------------------------------

function startServePage(dir) {
  const script = path.join(__dirname, '../../../scripts/serve_page.py');
  const child = childProcess.spawn('python3', [script, '--port', '0', '--quiet', dir], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/on (http:\/\/[^ ]+\/)/);
      if (m) resolve({ url: m[1], stop: () => child.kill() });
    });
    child.on('exit', (code) => reject(new Error(`serve_page.py ended (${code})`)));
  });
}

function get(url, headers) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    }).on('error', reject);
  });
}

function decoded(r) {
  const coding = r.headers['content-encoding'];
  if (coding === 'br') return zlib.brotliDecompressSync(r.body);
  if (coding === 'gzip') return zlib.gunzipSync(r.body);
  return r.body;
}

async function servePageRun(browser) {
  const server = await startServePage(webDir);
  const build = buildOf(webDir);
  const year = 'public, max-age=31536000, immutable';
  try {
    // [what, path, request headers, status, Content-Encoding, Cache-Control, Content-Type, file]
    const cases = [
      ['the page itself, to a browser that takes brotli', '', { 'Accept-Encoding': 'gzip, deflate, br' }, 200, 'br', 'no-cache',
       'text/html; charset=utf-8', 'index.html'],
      ['the program, under the build\'s name, gzip only', `tivrolan.wasm?v=${build}`, { 'Accept-Encoding': 'gzip' }, 200, 'gzip',
       year, 'application/wasm', 'tivrolan.wasm'],
      ['the program under another build\'s name', 'tivrolan.js?v=0123456789abcdef', { 'Accept-Encoding': 'br' }, 200, 'br',
       'no-cache', 'text/javascript; charset=utf-8', 'tivrolan.js'],
      ['the worker, brotli refused', 'sw.js', { 'Accept-Encoding': 'br;q=0, gzip;q=0.5' }, 200, 'gzip', 'no-cache',
       'text/javascript; charset=utf-8', 'sw.js'],
      ['the style to a browser that takes nothing compressed', `page.css?v=${build}`, {}, 200, undefined, year,
       'text/css; charset=utf-8', 'page.css'],
      ['the manifest, anything taken', `manifest.webmanifest?v=${build}`, { 'Accept-Encoding': '*' }, 200, 'br', year,
       'application/manifest+json', 'manifest.webmanifest'],
      ['a file that is not there', 'nothing.js', {}, 404],
      ['a path out of the folder', '..%2f..%2fetc%2fpasswd', {}, 404],
    ];
    for (const [what, name, headers, status, coding, cache, type, file] of cases) {
      const r = await get(server.url + name, headers);
      let ok = r.status === status;
      if (ok && status === 200) {
        ok = r.headers['content-encoding'] === coding && r.headers['cache-control'] === cache &&
             r.headers['content-type'] === type && r.headers.vary === 'Accept-Encoding' &&
             Number(r.headers['content-length']) === r.body.length &&
             decoded(r).equals(fs.readFileSync(path.join(webDir, file)));
      }
      check(ok, `serve_page.py: ${what} (${r.status}, ${r.headers['content-encoding'] || 'identity'}, ` +
                `${r.headers['cache-control']}, ${r.headers['content-type']}, ${r.body.length} bytes)`);
    }
    const first = await get(`${server.url}tivrolan.wasm?v=${build}`, { 'Accept-Encoding': 'br' });
    const again = await get(`${server.url}tivrolan.wasm?v=${build}`, { 'Accept-Encoding': 'br', 'If-None-Match': first.headers.etag });
    const other = await get(`${server.url}tivrolan.wasm?v=${build}`, { 'Accept-Encoding': 'gzip', 'If-None-Match': first.headers.etag });
    check(again.status === 304 && again.body.length === 0 && other.status === 200,
          `serve_page.py: asked again with the ETag it gave, 304 for the same coding, 200 for another (${again.status}, ${other.status})`);

    // The page served so runs, and its worker keeps it whole (each file's digest is that of the
    // file the build wrote, whatever it was sent as).
    const page = await openPage(browser, server.url);
    const why = lib.lacks('serviceWorker');
    if (why) lib.skip('the service worker keeping the page served by serve_page.py', why);
    const kept = why || (await until(() => page.evaluate(() => Module.stats.offline), 15000));
    check(kept && (await keysWork(page)), `served by serve_page.py the page runs${why ? '' : ' and its worker keeps it'}`);
    await page.close();
  } finally {
    server.stop();
  }
}

(async () => {
  const { browser, close } = await lib.launch();
  try {
    await servePageRun(browser);
    await lib.needs('serviceWorker', 'a visited page from its worker, the server silent', () => silentServerRun(browser));
    await newBuildRun(browser);
    await stallRun(browser);
    await slowRun(browser);
  } finally {
    await close();
  }
  if (failures.length) {
    console.log(`${failures.length} check(s) failed`);
    process.exit(1);
  }
  console.log('web page on slow and changing networks: all checks passed');
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
