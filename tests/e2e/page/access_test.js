// The page for everyone, in headless Chromium: phones and tablets (touch, the phone's keyboard, the
// row of PC keys, the screen in the viewport), zoom and pixel ratios, the browser's own keys and
// the key that leaves the screen, screen readers (the accessibility tree), failures that say what
// went wrong, early keys, offline use through the service worker, and the page's own buttons.
//   node access_test.js <build-web/web> <generated font .inc>   (tests/e2e/page/run.sh runs it)
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { KnownDevices } = require('puppeteer-core');
const lib = require('./lib');

const [webDir] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const failures = [];
function check(ok, what) {
  if (!ok) failures.push(what);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
}

// The screen's text as the page gives it to screen readers.
const rowsText = (page) => page.$eval('#rows', (e) => e.textContent).catch(() => '');

async function until(test, ms = 10000) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(50)) if (await test()) return true;
  return false;
}

// Whether the screen shows `text`, blanks between its words counted as one.
const showing = (page, text, ms) => until(async () => (await rowsText(page)).replace(/ +/g, ' ').includes(text), ms);

// Each page in a browser context of its own: no service worker, storage or cache of another.
async function open(browser, url, setup) {
  const context = await lib.newContext(browser);
  const page = await context.newPage();
  page.once('close', () => context.close().catch(() => {}));
  if (setup) await setup(page);
  await page.goto(url);
  return page;
}

const MONTH_PROMPT = 'Enter a month number ?';

// ---- phones and tablets ---------------------------------------------------------------------------

// Where the screen and the PC keys lie in the viewport.
function layout(page) {
  return page.evaluate(() => {
    const r = (id) => document.getElementById(id).getBoundingClientRect();
    const view = window.visualViewport;
    return { screen: r('screen').toJSON(), keys: r('pckeys').toJSON(), width: view.width, height: view.height,
             keysShown: getComputedStyle(document.getElementById('pckeys')).display !== 'none' };
  });
}

// The screen within the width, the PC keys in view under it or beside it (sideways, where a short
// view has the screen take the width and the page scroll, the keys stay in view).
function fits(l) {
  const beside = l.screen.right <= l.keys.left + 0.5;
  return l.screen.left >= 0 && l.screen.right <= l.width + 0.5 && l.keys.bottom <= l.height + 0.5 &&
         l.keys.right <= l.width + 0.5 && (beside || l.screen.bottom <= l.keys.top + 0.5);
}

// Text as a phone's keyboard gives it: a keydown that names no key, then the text itself.
async function softType(page, cdp, text) {
  for (const ch of text) {
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Unidentified', code: '',
                                               windowsVirtualKeyCode: 229 });
    await page.keyboard.sendCharacter(ch);
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Unidentified', code: '',
                                               windowsVirtualKeyCode: 229 });
    await sleep(40);
  }
}

async function softBackspace(page, cdp) {
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Unidentified', code: '', windowsVirtualKeyCode: 229 });
  await page.evaluate(() => document.execCommand('delete'));
  await sleep(40);
}

async function phoneRun(browser, url) {
  const page = await open(browser, url, (p) => p.emulate(KnownDevices['Pixel 5']));
  const cdp = await page.target().createCDPSession();
  await showing(page, MONTH_PROMPT);
  let l = await layout(page);
  check(l.keysShown && fits(l) && l.screen.width >= 0.9 * l.width,
        `Pixel 5: the screen fills the width and the PC keys show below it (${l.screen.width.toFixed(0)} of ${l.width} px)`);
  await page.tap('#screen');
  check(await page.evaluate(() => document.activeElement.id === 'keyboard' &&
                                  document.activeElement.getAttribute('inputmode') === 'text'),
        'a tap on the screen focuses the field that brings up the phone\'s keyboard');
  // 13, Backspace, 2, Enter: only with the Backspace is the answer 12, which is taken.
  await softType(page, cdp, '13');
  await softBackspace(page, cdp);
  await softType(page, cdp, '2\n');
  check(await showing(page, 'Enter a day number ?', 5000),
        `the phone keyboard's text, Backspace and Enter reach the PC (${JSON.stringify(await page.evaluate(() => Module.stats.news))})`);
  // The row of PC keys: ESC clears the line (99 then 5 would be refused), Ctrl+Break breaks.
  await softType(page, cdp, '99');
  await page.tap('#pckeys [data-code="Escape"]');
  await softType(page, cdp, '5');
  await page.tap('#pckeys [data-code="Enter"]');
  check(await showing(page, 'Enter Year', 5000), 'the ESC and ENTER keys under the screen reach the PC');
  check(await page.evaluate(() => document.activeElement.id === 'keyboard'), 'the PC keys leave the focus (and the phone\'s keyboard) where it was');
  await page.tap('#pckeys [data-code="Pause"]');
  check(await showing(page, '*Break*', 5000), 'the Ctrl+Break key under the screen breaks the program');

  // Landscape, and the keyboard up (a viewport a little over a third as tall).
  for (const [what, viewport] of [
    ['iPhone landscape', { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true }],
    ['landscape with the keyboard up', { width: 844, height: 180, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true }],
    ['tablet portrait', { width: 820, height: 1180, deviceScaleFactor: 2, isMobile: true, hasTouch: true }],
  ]) {
    await page.setViewport(viewport);
    await sleep(200);
    l = await layout(page);
    check(fits(l) && l.keysShown, `${what}: the screen fits the width and the PC keys show (screen ${l.screen.width.toFixed(0)}×${l.screen.height.toFixed(0)} in ${l.width}×${l.height})`);
  }
  await page.close();

  const desktop = await open(browser, url);
  l = await layout(desktop);
  check(!l.keysShown, 'with a mouse and a keyboard the row of PC keys stays hidden');
  await desktop.close();
}

// ---- zoom and pixel ratios ------------------------------------------------------------------------

// A screenshot of the canvas in device pixels.
async function shot(page) {
  const rect = await page.$eval('#screen', (c) => c.getBoundingClientRect().toJSON());
  const png = await page.screenshot({ clip: { x: rect.x, y: rect.y, width: rect.width, height: rect.height } });
  return lib.decodePng(Buffer.from(png));
}

async function zoomRun(browser, url) {
  const page = await open(browser, url);
  await showing(page, MONTH_PROMPT);
  await sleep(300);
  await lib.needs('pixelRatio', 'zoom and pixel ratios', async () => {
    const sizes = [];
    for (const [dpr, width, height] of [[1.5, 1000, 800], [2, 1000, 800], [1.25, 1229, 700]]) {
      await page.setViewport({ width, height, deviceScaleFactor: dpr });
      await sleep(200);
      const w = await page.$eval('#screen', (c) => c.getBoundingClientRect().width);
      const about = await page.$eval('#about', (e) => e.getBoundingClientRect().width);
      sizes.push({ dpr, css: w, device: w * dpr, about });
    }
    check(sizes.every((s) => s.device >= 720 * Math.floor(s.dpr) * 1.0 && s.device > 720 && s.css >= s.about),
          `zoom 125 %, 150 %, 200 %: the screen grows with the ratio and is never narrower than the text (${JSON.stringify(sizes)})`);

    // Whole device pixels where they fit: each pixel of the VGA's picture as a 2×2 block.
    // Each 2×2 block one colour, that of the canvas's pixel, but in the cells that blink above it.
    await page.setViewport({ width: 800, height: 700, deviceScaleFactor: 2 });
    await sleep(300);
    const source = await lib.grabCanvas(page);
    const blink = await page.evaluate(() => Module.stats.blink);
    const blinking = new Set(blink.runs.flatMap((r) => [...Array(r.length).keys()].map((i) => r.row * 80 + r.col + i)));
    if (blink.cursor) blinking.add(blink.cursor.row * 80 + blink.cursor.col);
    const big = await shot(page);
    let exact = big.width === 1440 && big.height === 800;
    for (let i = 0; exact && i < big.pixels.length; ++i) {
      const x = (i % big.width) >> 1, y = Math.floor(i / big.width) >> 1;
      const block = big.pixels[(2 * y) * big.width + 2 * x];
      const want = blinking.has(Math.floor(y / 16) * 80 + Math.floor(x / 9)) ? block : source[y * lib.WIDTH + x];
      if (big.pixels[i] !== want) {
        exact = false;
        big.differs = `${x},${y}: ${big.pixels[i].toString(16)} for ${want.toString(16)}`;
      }
    }
    check(exact, `at ratio 2 every pixel of the screen is a 2×2 block of device pixels (${big.width}×${big.height}` +
          `${exact ? '' : ', ' + big.differs})`);
  });

  // Smaller than the VGA's picture: no stroke of the question's glyphs vanishes. Each lit pixel
  // of a glyph on row 7 leaves some colour in the box it shrinks to.
  await page.setViewport({ width: 480, height: 700, deviceScaleFactor: 1 });
  await sleep(300);
  const source = await lib.grabCanvas(page);
  const small = await shot(page);
  const sx = small.width / lib.WIDTH, sy = small.height / lib.HEIGHT;
  const bg = lib.PALETTE[1];
  let lost = null;
  for (let y = 6 * 16; y < 7 * 16 && !lost; ++y) {
    for (let x = 49 * 9; x < 72 * 9 && !lost; ++x) {
      if (source[y * lib.WIDTH + x] === bg) continue;
      let seen = false;
      for (let v = Math.floor(y * sy); v <= Math.min(small.height - 1, Math.floor((y + 1) * sy)); ++v) {
        for (let u = Math.floor(x * sx); u <= Math.min(small.width - 1, Math.floor((x + 1) * sx)); ++u) {
          if (small.pixels[v * small.width + u] !== bg) seen = true;
        }
      }
      if (!seen) lost = `${x},${y}`;
    }
  }
  check(small.width < 720 && !lost, `shrunk to ${small.width} px, every stroke of the question still shows${lost ? ' (lost at ' + lost + ')' : ''}`);
  await page.close();
}

// ---- the browser's own keys -------------------------------------------------------------------------

async function browserKeysRun(browser, url) {
  const page = await open(browser, url, (p) => p.evaluateOnNewDocument(() => {
    window.__prevented = {};
    addEventListener('DOMContentLoaded', () => addEventListener('keydown', (e) => {
      window.__prevented[`${e.ctrlKey ? 'Ctrl+' : ''}${e.shiftKey ? 'Shift+' : ''}${e.altKey ? 'Alt+' : ''}${e.code}`] =
        e.defaultPrevented;
      e.preventDefault();  // the test's own: the browser is not to reload or navigate meanwhile
    }));
  }));
  await showing(page, MONTH_PROMPT);
  const press = async (combo) => {
    const parts = combo.split('+');
    for (const m of parts.slice(0, -1)) await page.keyboard.down(m === 'Ctrl' ? 'Control' : m);
    await page.keyboard.press(parts[parts.length - 1]);
    for (const m of parts.slice(0, -1).reverse()) await page.keyboard.up(m === 'Ctrl' ? 'Control' : m);
  };
  const browserKeys = ['F5', 'F11', 'Ctrl+KeyR', 'Ctrl+KeyF', 'Ctrl+KeyL', 'Alt+ArrowLeft', 'Ctrl+Minus', 'Ctrl+Equal',
                       'Ctrl+Digit0', 'F12', 'Ctrl+Shift+KeyI'];
  // The browser's shortcuts the line editor has no use for are the browser's at the prompt; those it
  // acts on (Ctrl+H is its Backspace, Ctrl+U clears the line) are the PC's.
  const unusedThere = ['Ctrl+KeyP', 'Ctrl+KeyS', 'Ctrl+KeyD', 'Ctrl+KeyJ', 'Ctrl+KeyO', 'Alt+KeyD', 'Alt+KeyF'];
  const pcKeys = ['Tab', 'Shift+Tab', 'Ctrl+ArrowLeft', 'F2', 'Ctrl+KeyH', 'Ctrl+KeyU'];
  for (const k of browserKeys.concat(unusedThere)) await press(k);
  for (const k of pcKeys) await press(k);
  const prevented = await page.evaluate(() => window.__prevented);
  const wrong = browserKeys.concat(unusedThere).filter((k) => prevented[k] !== false).concat(
    pcKeys.filter((k) => prevented[k] !== true));
  check(wrong.length === 0, `reload, fullscreen, find, the address bar, back, zoom, the developer tools and the shortcuts the prompt has no use for stay the browser's; Tab, Shift+Tab and the rest are the PC's (${wrong.join(', ') || 'all as they should be'})`);

  // Ctrl+C with text of the page selected copies; without, it breaks the program.
  await page.evaluate(() => {
    document.getElementById('keyboard').focus();
    const range = document.createRange();
    range.selectNodeContents(document.querySelector('#about p'));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  });
  await press('Ctrl+KeyC');
  await sleep(300);
  const copied = (await page.evaluate(() => window.__prevented['Ctrl+KeyC'])) === false;
  check(copied && !(await rowsText(page)).includes('*Break*'), 'with text selected Ctrl+C is the browser\'s copy, not a break');
  await page.evaluate(() => {
    getSelection().removeAllRanges();
    document.getElementById('keyboard').focus();
  });
  await press('Ctrl+KeyC');
  check(await showing(page, '*Break*', 3000), 'with nothing selected Ctrl+C breaks the program');
  await page.close();

  // F6 moves the focus off the screen, and Tab then walks the page.
  const second = await open(browser, url);
  await showing(second, MONTH_PROMPT);
  const focused = () => second.evaluate(() => document.activeElement.id);
  const first = await focused();
  await second.keyboard.press('F6');
  const after = await focused();
  await second.keyboard.press('Tab');
  const next = await focused();
  check(first === 'keyboard' && after === 'fullscreen' && next === 'screenshot',
        `F6 moves the focus off the screen to the page's buttons (${first} → ${after} → ${next})`);
  await second.close();
}

// ---- screen readers ---------------------------------------------------------------------------------

function flatten(node, out = []) {
  if (!node) return out;
  out.push(node);
  for (const c of node.children || []) flatten(c, out);
  return out;
}

async function readerRun(browser, url) {
  const page = await open(browser, url);
  await showing(page, MONTH_PROMPT);
  await sleep(300);
  const type = async (text) => {
    for (const ch of text) await (ch === '\n' ? page.keyboard.press('Enter') : page.keyboard.type(ch));
    await sleep(400);
  };
  await type('13\n');
  await type('1\n');
  await type('14\n');
  await type('1990\n');
  await until(async () => (await page.evaluate(() => Module.stats.news.length)) >= 5, 8000);
  await sleep(1500);  // the month window's day blinks meanwhile
  const tree = await page.accessibility.snapshot({ interestingOnly: false });
  const nodes = flatten(tree);
  const log = nodes.find((n) => n.role === 'log');
  const said = flatten(log).map((n) => n.name).filter(Boolean);
  const has = (text) => said.some((s) => s.includes(text));
  check(log && has('Enter a month number ?') && has('Month 1 to 12') && has('Enter a day number ?'),
        'the log tells the question asked and the reason of a refusal');
  check(has('[ January 1990 ]') && has('14 15 16 17 18 19 20 (blinking: 14)') && has('Press ENTER> to replay or ESC to exit'),
        'the log tells the month shown with the chosen day');
  const news = await page.evaluate(() => Module.stats.news);
  check(news.length === 5, `one announcement per answer, none for the opening windows or the blink (${news.length}: ${JSON.stringify(news)})`);
  const textbox = nodes.find((n) => n.role === 'textbox' && /PC's screen/.test(n.name));
  const rows = nodes.find((n) => n.name && n.name.includes('The 25 rows'));
  check(Boolean(textbox && textbox.focused), 'the screen is a named text field with the focus');
  check(Boolean(rows) && (await rowsText(page)).split('\n').length === 25 && (await rowsText(page)).includes('Sun  Mon  Tue'),
        'the 25 rows are there to read as text');
  // The break report, at the next prompt.
  await page.keyboard.press('Enter');
  await showing(page, MONTH_PROMPT);
  await page.keyboard.down('Control');
  await page.keyboard.press('Pause');
  await page.keyboard.up('Control');
  check(await until(async () => (await page.evaluate(() => Module.stats.news.at(-1))).includes('*Break*'), 3000),
        'the break report is told');
  await page.close();
}

// ---- failures ---------------------------------------------------------------------------------------

async function failureRun(browser, url) {
  const statusOf = (page) => page.$eval('#status', (e) => e.textContent);
  // Each failure from a server of its own that answers the one file so.
  const broken = async (answer) => {
    const { server, url: brokenUrl } = await lib.serve(webDir, { answer });
    const page = await open(browser, brokenUrl);
    const started = Date.now();
    const said = await until(async () => /could not|damaged|cannot/.test(await statusOf(page)), 5000);
    // What is said stays once the program has started, where it still starts.
    await until(() => page.evaluate(() => Module.stats.firstFrame > 0 || Module.stats.failure !== null), 8000);
    const text = await statusOf(page);
    await page.close();
    server.close();
    return { said, text, ms: Date.now() - started };
  };
  const missing = (file) => (name) => (name === file ? { status: 404 } : null);
  const cases = [
    ['a missing tivrolan.wasm', /tivrolan\.wasm could not be loaded \(HTTP 404\)/, missing('tivrolan.wasm')],
    ['a damaged tivrolan.wasm', /tivrolan\.wasm is damaged/, (name) => (name === 'tivrolan.wasm'
      ? { status: 200, body: Buffer.from('\0asm\x01\0\0\0garbage, not a module') } : null)],
    ['a missing tivrolan.js', /tivrolan\.js could not be loaded/, missing('tivrolan.js')],
    ['a missing blink_worker.js', /blink_worker\.js could not be loaded/, missing('blink_worker.js')],
    // (Said while the program still loads, it stays once the program runs.)
    ['a missing blink_worker.js before a slow tivrolan.wasm', /blink_worker\.js could not be loaded/,
     (name) => (name === 'tivrolan.wasm' ? { delayMs: 3500 } : missing('blink_worker.js')(name))],
  ];
  for (const [what, message, answer] of cases) {
    const r = await broken(answer);
    check(r.said && message.test(r.text) && /[Rr]eload/.test(r.text), `${what} is said within seconds, with what to do ("${r.text}", ${r.ms} ms)`);
  }
  // Opened from a file it says how to serve the folder it is in: a source tree's build also names
  // the script there, an installed page (a copy under the package's path) only what works anywhere.
  const installed = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'tivrolan-')), 'usr/share/tivrolan/web');
  fs.cpSync(path.resolve(webDir), installed, { recursive: true });
  for (const [where, folder, script] of [['a build', path.resolve(webDir), true], ['an installed page', installed, false]]) {
    const local = await open(browser, 'about:blank');
    await local.goto(`file://${folder}/index.html`);
    const text = await statusOf(local);
    check(/cannot run from a file/.test(text) && text.includes(`python3 -m http.server -d ${folder} 8080`) &&
          /127\.0\.0\.1:8080/.test(text) && /scripts\/serve\.sh/.test(text) === script,
          `${where} opened from file:// says how to serve it ("${text}")`);
    await local.close();
  }
  fs.rmSync(path.dirname(path.dirname(path.dirname(path.dirname(installed)))), { recursive: true, force: true });

  // WebAssembly gone from the page, as where a browser's setting turns it off: it says so, not to
  // reload.
  const noWasm = await open(browser, url, (p) => p.evaluateOnNewDocument(() => { delete window.WebAssembly; }));
  await until(async () => /WebAssembly/.test(await statusOf(noWasm)), 5000);
  const wasmText = await statusOf(noWasm);
  check(/WebAssembly is turned off in this browser/.test(wasmText) && !/[Rr]eload/.test(wasmText),
        `without WebAssembly the page says it is off in this browser ("${wasmText}")`);
  await noWasm.close();

  // Keys typed while the program still loads are kept for it, and handed over once it runs (the
  // first of them cuts its opening pause short, as typing ahead does on a PC).
  const slow = await lib.serve(webDir, { answer: (name) => (name === 'tivrolan.wasm' ? { delayMs: 1500 } : null) });
  const early = await open(browser, slow.url);
  await early.waitForSelector('#keyboard');
  await early.keyboard.type('7');
  await early.keyboard.press('Enter');
  const kept = await early.evaluate(() => Module.stats.earlyKeys);
  const reached = await until(() => early.evaluate(() => Module.stats.keys === 2), 10000);
  check(kept === 2 && reached && await showing(early, MONTH_PROMPT), `keys typed before the program runs reach it (${kept} kept)`);
  await early.close();
  slow.server.close();
}

// ---- the browser's settings -------------------------------------------------------------------------

// Scripts, and WebAssembly, turned off in the settings of a browser of its own.
async function settingsRun(url) {
  const textOf = (page, id) => page.evaluate((i) => document.getElementById(i).innerText, id);
  {
    const { browser, close } = await lib.launch({ scriptsOff: true });
    try {
      const page = await browser.newPage();
      await page.goto(url);
      await sleep(500);
      // With scripts off only the message shows: no "Starting…", no screen, no buttons that do nothing.
      const shownText = await page.evaluate(() => document.body.innerText);
      const dead = await page.evaluate(() => ['status', 'machine', 'toolbar'].filter((id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return r.width > 0 && r.height > 0;
      }));
      check(/Turn JavaScript on/.test(shownText) && !/Starting/.test(shownText) && dead.length === 0,
            `with scripts off the page says they are needed, and shows nothing that would not work (${dead.join(', ') || 'nothing else'})`);
      await page.close();
    } finally {
      await close();
    }
  }
  await lib.needs('wasmOff', 'WebAssembly turned off in the browser\'s settings', async () => {
    const { browser, close } = await lib.launch({ wasmOff: true });
    try {
      const page = await browser.newPage();
      await page.goto(url);
      await until(async () => /WebAssembly/.test(await textOf(page, 'status')), 5000);
      const text = await textOf(page, 'status');
      check(/WebAssembly is turned off in this browser/.test(text) && !/[Rr]eload/.test(text),
            `with WebAssembly turned off in the browser the page says so ("${text}")`);
      await page.close();
    } finally {
      await close();
    }
  });
}

// ---- offline, and what such a page has ---------------------------------------------------------------

// The page's own server, which goes away once the page has been visited.
async function offlineRun(browser) {
  const { server, served, url } = await lib.serve(webDir);
  const page = await open(browser, url);
  check(await until(() => page.evaluate(() => Module.stats.offline), 10000), 'the service worker is installed on a first visit');
  await showing(page, MONTH_PROMPT);
  await page.evaluate(() => navigator.serviceWorker.ready);
  server.closeAllConnections();
  await new Promise((r) => server.close(r));
  // The network off for the page's own target (puppeteer's setOfflineMode would also ask it of the
  // page's worker, which cannot take it).
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  const before = served.length;
  await page.reload();
  check(await showing(page, MONTH_PROMPT, 10000) && served.length === before,
        'with the server gone and the network off, a reload opens and runs the page from what the service worker kept');

  const head = await page.evaluate(async () => {
    const q = (s) => document.querySelector(s);
    const manifest = await (await caches.match(q('link[rel=manifest]').href)).json();
    const icon = await caches.match(q('link[rel=icon]').href);
    return { description: q('meta[name=description]').content, manifest, icon: icon.ok && icon.headers.get('content-type'),
             credit: q('.credit').textContent.replace(/\s+/g, ' ') };
  });
  check(head.description.length > 40 && head.icon === 'image/svg+xml' && head.manifest.name === 'Tivrolan' &&
        head.manifest.icons.length > 0 && head.manifest.display === 'standalone',
        'a description, a favicon and a manifest that installs to a home screen');
  check(/Px_IBM_VGA9/.test(head.credit) && /by VileR/.test(head.credit) &&
        /Creative Commons Attribution-ShareAlike 4\.0 International License/.test(head.credit),
        `the font is credited: "${head.credit}"`);

  // The screenshot button downloads a PNG of the PC's screen.
  const png = await page.evaluate(() => new Promise((resolve) => {
    HTMLAnchorElement.prototype.click = function () {
      const name = this.download;
      fetch(this.href).then((r) => r.blob()).then((b) => createImageBitmap(b).then((bmp) =>
        resolve({ name, type: b.type, width: bmp.width, height: bmp.height })));
    };
    document.getElementById('screenshot').click();
  }));
  check(png.type === 'image/png' && png.width === 720 && png.height === 400 && /^tivrolan-\d{8}-\d{6}\.png$/.test(png.name),
        `the screenshot button gives a 720×400 PNG (${JSON.stringify(png)})`);
  await page.click('#mute');
  const muted = await page.evaluate(() => [document.getElementById('mute').getAttribute('aria-pressed'), localStorage.getItem('tivrolan.muted')]);
  await page.click('#mute');
  check(muted[0] === 'true' && muted[1] === '1', 'the mute button is pressed and remembered');
  await page.close();
}

// ---- full screen -------------------------------------------------------------------------------------

// The full screen button: the screen and its keys alone, in the middle, the keys still the PC's,
// and a button under the screen that leaves, the focus back on the screen after it.
async function fullscreenRun(browser, url) {
  const page = await open(browser, url);
  await showing(page, MONTH_PROMPT);
  await page.click('#fullscreen');
  const full = await until(() => page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id === 'machine'), 2000);
  await sleep(200);
  const inside = await page.evaluate(() => {
    const r = (id) => document.getElementById(id).getBoundingClientRect();
    const leave = r('leave');
    return { focus: document.activeElement.id, top: r('frame').top, bottom: innerHeight - leave.bottom,
             left: r('frame').left, right: innerWidth - r('frame').right, leave: leave.height > 0 };
  });
  check(full && Math.abs(inside.top - inside.bottom) <= 2 && Math.abs(inside.left - inside.right) <= 2,
        `the full screen button shows the screen and its keys alone, in the middle (${JSON.stringify(inside)})`);
  const keysBefore = await page.evaluate(() => Module.stats.keys);
  await page.keyboard.type('13');
  await page.keyboard.press('Enter');
  check(inside.focus === 'keyboard' && await showing(page, 'Month 1 to 12', 3000) &&
        (await page.evaluate(() => Module.stats.keys)) === keysBefore + 3,
        `in full screen the keys reach the PC (the focus on ${inside.focus})`);
  await page.keyboard.press('F6');
  const leaveFocused = await page.evaluate(() => document.activeElement.id);
  await page.keyboard.press('Enter');
  const out = await until(() => page.evaluate(() => !document.fullscreenElement), 2000);
  const focusAfter = await page.evaluate(() => document.activeElement.id);
  check(inside.leave && leaveFocused === 'leave' && out && focusAfter === 'keyboard',
        `F6 there reaches the button that leaves full screen, and after it the screen has the focus (${leaveFocused}, ${focusAfter})`);
  await page.close();
}

(async () => {
  const { server, url } = await lib.serve(webDir);
  const { browser, close } = await lib.launch();
  try {
    await lib.needs(['touch', 'cdp'], 'phones and tablets', () => phoneRun(browser, url));
    await zoomRun(browser, url);
    await browserKeysRun(browser, url);
    await lib.needs('accessibility', 'screen readers', () => readerRun(browser, url));
    await failureRun(browser, url);
    await lib.needs(['serviceWorker', 'cdp'], 'offline use (the network is turned off through the DevTools protocol)',
                    () => offlineRun(browser));
    await fullscreenRun(browser, url);
    await settingsRun(url);
  } finally {
    await close();
    server.close();
  }
  if (failures.length) {
    console.log(`${failures.length} check(s) failed`);
    process.exit(1);
  }
  console.log('web page for everyone: all checks passed');
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
