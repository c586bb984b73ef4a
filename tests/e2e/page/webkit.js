// WebKit for the page's tests: WebKitGTK's MiniBrowser under an Xvfb of its own, driven by Debian's
// WebKitWebDriver over W3C WebDriver (plain HTTP and JSON, spoken here with fetch), behind the part
// of puppeteer's Browser and Page that the suites use: pages, navigation, scripts in the page,
// scripts before the page's own (put into the page by lib.serve), the keyboard, clicks, viewports
// and screenshots. What WebDriver has no way to (the DevTools protocol, answering requests, touch,
// the accessibility tree) lib.lacks names, and the tests skip it saying why.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const path = require('path');
const zlib = require('zlib');

// WebKitGTK's MiniBrowser (libwebkit2gtk-4.1-0, which webkit2gtk-driver brings), in the
// architecture's library folder.
function miniBrowser() {
  for (const dir of fs.readdirSync('/usr/lib')) {
    const candidate = path.join('/usr/lib', dir, 'webkit2gtk-4.1/MiniBrowser');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('webkit: no MiniBrowser under /usr/lib/*/webkit2gtk-4.1 (install webkit2gtk-driver)');
}

// The scripts to run before a page's own, by token: lib.serve puts them into index.html when the
// page is asked for with ?preload=TOKEN.
const preloads = new Map();
let nextToken = 1;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// A display of :80 to :89 that no X server holds.
function freeDisplay() {
  for (let n = 80; n <= 89; ++n) {
    if (!fs.existsSync(`/tmp/.X${n}-lock`) && !fs.existsSync(`/tmp/.X11-unix/X${n}`)) return n;
  }
  throw new Error('no free X display among :80 to :89');
}

// WebDriver's names of the keys that are no characters (puppeteer's names, and KeyboardEvent.code
// for the letters and digits).
const KEYS = {
  Cancel: '\uE001', Help: '\uE002', Backspace: '\uE003', Tab: '\uE004', Enter: '\uE007', Shift: '\uE008',
  Control: '\uE009', Alt: '\uE00A', Pause: '\uE00B', Escape: '\uE00C', Space: ' ', PageUp: '\uE00E',
  PageDown: '\uE00F', End: '\uE010', Home: '\uE011', ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014',
  ArrowDown: '\uE015', Insert: '\uE016', Delete: '\uE017', Meta: '\uE03D', Minus: '-', Equal: '=',
};
for (let i = 1; i <= 12; ++i) KEYS[`F${i}`] = String.fromCharCode(0xE030 + i);

function keyValue(key) {
  if (key in KEYS) return KEYS[key];
  let m = key.match(/^Key([A-Z])$/);
  if (m) return m[1].toLowerCase();
  m = key.match(/^Digit([0-9])$/);
  if (m) return m[1];
  if ([...key].length === 1) return key;
  throw new Error(`webkit: no WebDriver key for "${key}"`);
}

// A PNG (8-bit RGB, unfiltered) of `pixels` (0xRRGGBB, row-major).
function encodePng(width, height, pixels) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const p = pixels[y * width + x];
      const at = y * (width * 3 + 1) + 1 + x * 3;
      raw[at] = p >> 16;
      raw[at + 1] = (p >> 8) & 0xFF;
      raw[at + 2] = p & 0xFF;
    }
  }
  const crcTable = [...Array(256).keys()].map((n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xFFFFFFFF;
    for (const b of buf) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]), chunk('IHDR', ihdr),
                        chunk('IDAT', zlib.deflateSync(raw, { level: 1 })), chunk('IEND', Buffer.alloc(0))]);
}

class Keyboard {
  constructor(page) {
    this.page = page;
  }

  actions(list) {
    return this.page.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: list }] });
  }

  down(key) {
    return this.actions([{ type: 'keyDown', value: keyValue(key) }]);
  }

  up(key) {
    return this.actions([{ type: 'keyUp', value: keyValue(key) }]);
  }

  press(key) {
    const value = keyValue(key);
    return this.actions([{ type: 'keyDown', value }, { type: 'keyUp', value }]);
  }

  sendCharacter(ch) {
    return this.press(ch);
  }

  async type(text, options = {}) {
    for (const ch of text) {
      await this.press(ch === '\n' ? 'Enter' : ch);
      if (options.delay) await sleep(options.delay);
    }
  }
}

class Page {
  constructor(driver, session) {
    this.driver = driver;
    this.session = session;
    this.keyboard = new Keyboard(this);
    this.preload = [];
    this.closed = false;
    this.closeHandlers = [];
    this.chrome = null;  // the window's width and height around the viewport
  }

  async command(method, where, body) {
    const r = await fetch(`${this.driver}/session/${this.session}${where}`, {
      method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await r.json();
    if (!r.ok) throw new Error(`webkit: ${method} ${where}: ${answer.value && answer.value.message || r.status}`);
    return answer.value;
  }

  // Puppeteer's events: WebDriver sends none, so the console and failed requests go unseen
  // (lib.lacks('console') says so to the tests).
  on() {
    return this;
  }

  once(event, handler) {
    if (event === 'close') this.closeHandlers.push(handler);
    return this;
  }

  async evaluateOnNewDocument(fn, ...args) {
    this.preload.push(`(${fn})(...${JSON.stringify(args)});`);
  }

  async goto(url) {
    let where = url;
    if (this.preload.length && /^https?:/.test(url)) {
      const token = String(nextToken++);
      preloads.set(token, this.preload.join('\n'));
      const u = new URL(url);
      u.searchParams.set('preload', token);
      where = u.href;
    }
    await this.command('POST', '/url', { url: where });
    return { ok: () => true, status: () => 200 };
  }

  async reload() {
    await this.command('POST', '/refresh', {});
  }

  // `fn` in the page, with `args` (JSON values), its promise awaited; its result as JSON. A string
  // is a script, whose last statement's value is the result (as puppeteer takes it).
  async evaluate(fn, ...args) {
    const call = typeof fn === 'string' ? `(0, eval)(${JSON.stringify(fn)})` : `(${fn}).apply(null, ${JSON.stringify(args)})`;
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => ${call})
        .then((v) => done({ v: v === undefined ? null : v }), (e) => done({ e: String(e && e.stack || e) }));`;
    const r = await this.command('POST', '/execute/async', { script, args: [] });
    if (r && 'e' in r) throw new Error(`webkit: in the page: ${r.e}`);
    return r ? r.v : r;
  }

  async $eval(selector, fn, ...args) {
    const found = await this.evaluate((s) => Boolean(document.querySelector(s)), selector);
    if (!found) throw new Error(`webkit: no element matches ${selector}`);
    return this.evaluate((s, source, a) => (0, eval)(`(${source})`)(document.querySelector(s), ...a), selector, String(fn), args);
  }

  async waitForSelector(selector, { timeout = 30000 } = {}) {
    for (const end = Date.now() + timeout; Date.now() < end; await sleep(50)) {
      if (await this.evaluate((s) => Boolean(document.querySelector(s)), selector)) return true;
    }
    throw new Error(`webkit: ${selector} did not appear`);
  }

  async focus(selector) {
    await this.$eval(selector, (e) => e.focus());
  }

  async click(selector) {
    const element = await this.command('POST', '/element', { using: 'css selector', value: selector });
    await this.command('POST', `/element/${Object.values(element)[0]}/click`, {});
  }

  // The viewport's size, through the window's: what the window adds around it is measured once.
  async setViewport({ width, height, deviceScaleFactor }) {
    if (deviceScaleFactor && deviceScaleFactor !== 1) throw new Error('webkit: no device pixel ratio but 1');
    if (!this.chrome) {
      const rect = await this.command('GET', '/window/rect');
      const inner = await this.evaluate(() => [innerWidth, innerHeight]);
      this.chrome = { width: rect.width - inner[0], height: rect.height - inner[1] };
    }
    await this.command('POST', '/window/rect', { width: width + this.chrome.width, height: height + this.chrome.height });
    for (const end = Date.now() + 2000; Date.now() < end; await sleep(20)) {
      const inner = await this.evaluate(() => [innerWidth, innerHeight]);
      if (inner[0] === width && inner[1] === height) return;
    }
  }

  // The viewport as a PNG, or the `clip` of it (in CSS pixels) cut out.
  async screenshot({ clip } = {}) {
    const png = Buffer.from(await this.command('GET', '/screenshot'), 'base64');
    if (!clip) return png;
    const { decodePng } = require('./lib');
    const whole = decodePng(png);
    const x0 = Math.round(clip.x), y0 = Math.round(clip.y);
    const width = Math.round(clip.width), height = Math.round(clip.height);
    const out = new Uint32Array(width * height);
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) out[y * width + x] = whole.pixels[(y0 + y) * whole.width + x0 + x];
    }
    return encodePng(width, height, out);
  }

  async close() {
    if (this.closed) return;
    this.closed = true;
    await fetch(`${this.driver}/session/${this.session}`, { method: 'DELETE' }).catch(() => {});
    for (const h of this.closeHandlers) h();
  }
}

async function launch(viewport, browserArgs = []) {
  const binary = miniBrowser();
  const display = freeDisplay();
  const xvfb = spawn('Xvfb', [`:${display}`, '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  const port = await freePort();
  const env = { ...process.env, DISPLAY: `:${display}` };
  for (let i = 0; i < 100 && !fs.existsSync(`/tmp/.X11-unix/X${display}`); ++i) await sleep(50);
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; ; ++i) {
    try {
      if ((await fetch(`${base}/status`)).ok) break;
    } catch (e) {
      if (i > 100) throw new Error('webkit: WebKitWebDriver did not start');
    }
    await sleep(50);
  }
  const pages = new Set();
  const browser = {
    // The driver, whose process tree holds every MiniBrowser and its web and network processes.
    process: () => driver,
    async newPage() {
      const r = await fetch(`${base}/session`, {
        method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ capabilities: { alwaysMatch: {
          'webkitgtk:browserOptions': { binary, args: ['--automation', ...browserArgs] } } } }),
      });
      const answer = await r.json();
      if (!r.ok) throw new Error(`webkit: no session: ${answer.value && answer.value.message}`);
      const page = new Page(base, answer.value.sessionId);
      pages.add(page);
      page.once('close', () => pages.delete(page));
      if (viewport) await page.setViewport(viewport);
      return page;
    },
    // Every page is a MiniBrowser of its own: nothing of one is seen by another. (WebKitWebDriver
    // holds one session at a time: a page is closed before the next is opened.)
    async createBrowserContext() {
      const mine = new Set();
      return {
        newPage: async () => {
          const page = await browser.newPage();
          mine.add(page);
          return page;
        },
        close: async () => {
          for (const page of mine) if (!page.closed) await page.close();
        },
      };
    },
  };
  const close = async () => {
    for (const page of [...pages]) await page.close();
    driver.kill();
    xvfb.kill();
  };
  return { browser, close };
}

// The scripts for a page asked for with ?preload=TOKEN, or null.
function preloadFor(url) {
  const token = new URL(url, 'http://x').searchParams.get('preload');
  return token && preloads.has(token) ? preloads.get(token) : null;
}

module.exports = { launch, preloadFor };
