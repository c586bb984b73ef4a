// Shared by the page test and the page benchmark: a static server for build-web/web, the system's
// Chromium through puppeteer-core, and the canvas read back as cells of the VGA font.
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const WIDTH = 720;
const HEIGHT = 400;

// The VGA's 16 text colours as 0xRRGGBB.
const PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF];

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
                '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json' };

// Serves the files of `dir` on 127.0.0.1 (a free port); records every request and its size.
// `answer(name)`, if given, may answer a file otherwise: { status, body } (a broken server),
// { delayMs } (the file itself, that long later: a slow one), or null.
function serve(where, { answer } = {}) {
  const dir = path.resolve(where);
  const served = [];
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const instead = answer && answer(name);
    if (instead && instead.delayMs) setTimeout(() => respond(req, res, null), instead.delayMs);
    else respond(req, res, instead);
  });
  function respond(req, res, instead) {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(dir, path.normalize(name));
    if (instead) {
      served.push({ name, status: instead.status, bytes: instead.body ? instead.body.length : 0 });
      res.writeHead(instead.status, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                                      'Cache-Control': 'no-store' });
      res.end(instead.body || '');
      return;
    }
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      served.push({ name, status: 404, bytes: 0 });
      res.writeHead(404);
      res.end();
      return;
    }
    const body = preloaded(req.url, file, fs.readFileSync(file));
    served.push({ name, status: 200, bytes: body.length });
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                         'Cache-Control': 'no-store' });
    res.end(body);
  }
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, served, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

// `body`, the file asked for as `url`; in WebKit a page with the scripts to run before its own
// (webkit.js) put into it.
function preloaded(url, file, body) {
  const preload = ENGINE === 'webkit' && path.extname(file) === '.html' && require('./webkit').preloadFor(url);
  return preload ? Buffer.from(body.toString('utf8').replace('<head>', () => `<head>\n<script>${preload}</script>`)) : body;
}

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch (e) {
      // not here
    }
  }
  throw new Error(`${name} is not on PATH`);
}

// The engine the suites run in: TIVROLAN_ENGINE=chromium (the default), firefox or webkit.
const ENGINE = process.env.TIVROLAN_ENGINE || 'chromium';
if (!['chromium', 'firefox', 'webkit'].includes(ENGINE)) throw new Error(`TIVROLAN_ENGINE=${ENGINE}: no such engine`);

// What a test needs of its browser beyond loading a page, looking at it and typing, and the engines
// that lack it (Firefox is driven over WebDriver BiDi, WebKit over classic WebDriver, which have no
// way to it): feature -> { engine: why not }.
const LACKS = {
  cdp: { firefox: 'no Chrome DevTools Protocol over WebDriver BiDi', webkit: 'no Chrome DevTools Protocol over WebDriver' },
  accessibility: { firefox: 'WebDriver BiDi gives no accessibility tree', webkit: 'WebDriver gives no accessibility tree' },
  wasmOff: { webkit: 'WebKitGTK has no setting that turns WebAssembly off' },
  touch: { firefox: 'WebDriver BiDi emulates no touch screen', webkit: 'WebDriver emulates no touch screen' },
  interception: { webkit: 'WebDriver cannot answer the page\'s requests' },
  pixelRatio: { webkit: 'WebDriver cannot set the device pixel ratio' },
  longTasks: { firefox: 'Firefox reports no long tasks', webkit: 'WebKit reports no long tasks' },
  console: { webkit: 'WebDriver reports nothing of the page\'s console' },
  sound: { firefox: 'headless Firefox here opens no audio output: its AudioContext stays suspended' },
  serviceWorker: { webkit: 'WebKitGTK\'s MiniBrowser under automation keeps no service worker' },
};

// null when the engine can do `feature`, else why not.
function lacks(feature) {
  return (LACKS[feature] || {})[ENGINE] || null;
}

// Says that a check is not made in this engine, and why (never silently).
function skip(what, why) {
  console.log(`skip ${what} (${ENGINE}: ${why})`);
}

// Runs `body` unless the engine lacks one of `features`; then says what is skipped and why.
async function needs(features, what, body) {
  for (const f of [].concat(features)) {
    const why = lacks(f);
    if (why) {
      skip(what, why);
      return undefined;
    }
  }
  return body();
}

// The engine's browser, headless, in a profile of its own that is removed afterwards: Debian's
// Chromium, Firefox ESR, or WebKitGTK's MiniBrowser (under an Xvfb of its own, see webkit.js).
// `scriptsOff`: the pages' scripts turned off in the browser's settings (the driver's still run);
// `wasmOff`: WebAssembly turned off, as a browser's hardened mode does (see lacks('wasmOff')).
async function launch({ scriptsOff = false, wasmOff = false } = {}) {
  if (ENGINE === 'webkit') {
    return require('./webkit').launch({ width: 800, height: 700 },
                                      scriptsOff ? ['--enable-javascript=false'] : []);
  }
  if (ENGINE === 'firefox') {
    const prefs = { 'media.autoplay.default': 0 };
    if (scriptsOff) prefs['javascript.enabled'] = false;
    if (wasmOff) prefs['javascript.options.wasm'] = false;
    const browser = await puppeteer.launch({ browser: 'firefox', executablePath: findOnPath('firefox-esr'), headless: true,
                                             defaultViewport: { width: 800, height: 700 }, protocolTimeout: 30000,
                                             extraPrefsFirefox: prefs });
    return { browser, close: () => browser.close() };
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tivrolan-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--force-color-profile=srgb', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  if (scriptsOff) args.push('--blink-settings=scriptEnabled=false');
  // V8 without its compilers, as Chromium's hardened modes run it, has no WebAssembly (this
  // Chromium still shows it with --noexpose_wasm).
  if (wasmOff) args.push('--js-flags=--jitless');
  // A page that stops answering (the program spinning without yielding) fails the run within half a
  // minute instead of the default three.
  const browser = await puppeteer.launch({ executablePath: findOnPath('chromium'), headless: true, args,
                                           defaultViewport: { width: 800, height: 700 },
                                           protocolTimeout: 30000 });
  const close = async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// Puppeteer attaches to a page's worker as it starts; a context closed meanwhile now and then has
// the answer to a command of the worker's gone session come back to the next command of the
// browser's ("Session with given id not found"). Nothing of the page is amiss: `newContext` gives
// that command again, and `quietRace` takes such a closing as done.
function quietRace(e) {
  if (!/Session with given id not found/.test(e.message)) throw e;
}
async function newContext(browser) {
  try {
    return await browser.createBrowserContext();
  } catch (e) {
    quietRace(e);
    return browser.createBrowserContext();
  }
}

// The generated font of the build: 256 glyphs of 16 rows, bit 8 the leftmost of 9 columns.
function readFont(file) {
  const glyphs = [];
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const m = line.match(/^\{([^}]*)\}/);
    if (m) glyphs.push(m[1].split(',').map((v) => parseInt(v, 16)));
  }
  if (glyphs.length !== 256 || glyphs.some((g) => g.length !== 16)) throw new Error(`${file}: not a 9x16 font`);
  return glyphs;
}

// The canvas as 0xRRGGBB values, row-major.
async function grabCanvas(page) {
  const b64 = await page.evaluate(() => {
    // Read through a copy made for reading, so that the page's own canvas is not slowed (and
    // Chromium does not warn about it).
    const c = document.getElementById('screen');
    const copy = new OffscreenCanvas(c.width, c.height).getContext('2d', { willReadFrequently: true });
    copy.drawImage(c, 0, 0);
    const d = copy.getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return btoa(s);
  });
  const rgb = Buffer.from(b64, 'base64');
  const pixels = new Uint32Array(WIDTH * HEIGHT);
  for (let i = 0; i < pixels.length; ++i) pixels[i] = (rgb[i * 3] << 16) | (rgb[i * 3 + 1] << 8) | rgb[i * 3 + 2];
  return pixels;
}

// The screen as the page shows it (the canvas and what blinks above it), as 0xRRGGBB values; the
// page must show it at 720 x 400 device pixels.
async function grabScreen(page) {
  const rect = await page.$eval('#screen', (c) => c.getBoundingClientRect().toJSON());
  const png = await page.screenshot({ clip: { x: rect.x, y: rect.y, width: rect.width, height: rect.height } });
  const picture = decodePng(Buffer.from(png));
  if (picture.width !== WIDTH || picture.height !== HEIGHT) throw new Error(`the screen is ${picture.width}x${picture.height}`);
  return picture.pixels;
}

// Whether the cell at (row, col) (1-based) shows `code` in `attr` exactly, pixel for pixel, with the
// text of a blinking attribute shown (`shown`) or hidden. Returns null when it does, else what differs.
function cellDiffers(pixels, font, row, col, code, attr, shown) {
  const fg = PALETTE[attr & 15];
  const bg = PALETTE[(attr >> 4) & 7];
  const x0 = (col - 1) * 9;
  const y0 = (row - 1) * 16;
  for (let y = 0; y < 16; ++y) {
    const bits = shown || !(attr & 0x80) ? font[code][y] : 0;
    for (let x = 0; x < 9; ++x) {
      const want = bits & (0x100 >> x) ? fg : bg;
      const got = pixels[(y0 + y) * WIDTH + x0 + x];
      if (got !== want) {
        return `cell ${row},${col} (${code.toString(16)}h in ${attr.toString(16)}h) pixel ${x},${y}: ` +
               `${got.toString(16).padStart(6, '0')} instead of ${want.toString(16).padStart(6, '0')}`;
      }
    }
  }
  return null;
}

// A PNG screenshot (8-bit RGB or RGBA, not interlaced) as { width, height, pixels } with pixels
// 0xRRGGBB, row-major.
function decodePng(buffer) {
  const zlib = require('zlib');
  const width = buffer.readUInt32BE(16);
  const height = buffer.readUInt32BE(20);
  const [depth, type, , , interlace] = buffer.subarray(24, 29);
  if (depth !== 8 || (type !== 2 && type !== 6) || interlace) throw new Error('unexpected PNG format');
  const channels = type === 6 ? 4 : 3;
  const parts = [];
  for (let at = 8; at < buffer.length;) {
    const length = buffer.readUInt32BE(at);
    if (buffer.toString('latin1', at + 4, at + 8) === 'IDAT') parts.push(buffer.subarray(at + 8, at + 8 + length));
    at += length + 12;
  }
  const raw = zlib.inflateSync(Buffer.concat(parts));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a
        : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const predicted = [0, a, b, (a + b) >> 1, paeth][filter];
      rows[y * stride + x] = (line[x] + predicted) & 0xFF;
    }
  }
  const pixels = new Uint32Array(width * height);
  for (let i = 0; i < pixels.length; ++i) {
    pixels[i] = (rows[i * channels] << 16) | (rows[i * channels + 1] << 8) | rows[i * channels + 2];
  }
  return { width, height, pixels };
}

// Code page 437 codes of the characters the tests write (ASCII and the double frame).
function cp437(text) {
  const frame = { '═': 0xCD, '║': 0xBA, '╔': 0xC9, '╗': 0xBB, '╚': 0xC8, '╝': 0xBC };
  return [...text].map((ch) => (ch in frame ? frame[ch] : ch.charCodeAt(0)));
}

module.exports = { WIDTH, HEIGHT, PALETTE, ENGINE, lacks, skip, needs, findOnPath, serve, preloaded, launch, newContext, quietRace, readFont, grabCanvas, grabScreen,
                   cellDiffers, cp437, decodePng };
