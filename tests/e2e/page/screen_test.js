// The page's screen at every zoom and pixel ratio, on phones and tablets, and for screen readers:
// the screen's size in device pixels as the user zooms in, whole device pixels or smoothing, the
// screen and the row of PC keys in the view a phone's keyboard leaves, nothing moving after the
// first paint, text a phone's keyboard types while the program loads, and what a screen reader
// finds (the answer in the screen's field, the rows through a pause, the names of the rows and the
// mute button, and what axe-core checks).
//   node screen_test.js <build-web/web> <generated font .inc>
// What each part needs of the browser: zoom is a change of the device pixel ratio with the view in
// CSS pixels shrinking alike, set through puppeteer's viewport (Chromium and Firefox); the phones
// need touch emulation, so that the page sees a coarse pointer (Chromium); the layout shifts are
// PerformanceObserver entries that Chromium has (elsewhere that part says it was not measured);
// the screen reader's part reads puppeteer's accessibility snapshot (Chromium).
'use strict';

const fs = require('fs');
const lib = require('./lib');

const [webDir] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const failures = [];
function check(ok, what) {
  if (!ok) failures.push(what);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
}

const rowsText = (page) => page.$eval('#rows', (e) => e.textContent).catch(() => '');

async function until(test, ms = 10000) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(50)) if (await test()) return true;
  return false;
}

const showing = (page, text, ms) => until(async () => (await rowsText(page)).replace(/ +/g, ' ').includes(text), ms);

async function open(browser, url, setup) {
  const context = await lib.newContext(browser);
  const page = await context.newPage();
  page.once('close', () => context.close().catch(() => {}));
  if (setup) await setup(page);
  await page.goto(url);
  return page;
}

const MONTH_PROMPT = 'Enter a month number ?';
const PALETTE = new Set(lib.PALETTE);

// The canvas as the page shows it, in device pixels, with how it is drawn.
async function screenShown(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    const r = c.getBoundingClientRect();
    return { css: r.width, device: r.width * devicePixelRatio, deviceHeight: r.height * devicePixelRatio,
             rendering: getComputedStyle(c).imageRendering, scale: Module.stats.scale,
             // A classic scroll bar, which grows with the zoom and which the page cannot use
             gutter: (innerWidth - document.documentElement.clientWidth) * devicePixelRatio };
  });
}

// How many of the pixels of the question on row 7 (the cells from column 50 on) are of none of
// the VGA's colours: none where each pixel is shown as whole device pixels, many where it is
// smoothed.
async function blendedPixels(page) {
  const rect = await page.$eval('#screen', (c) => c.getBoundingClientRect().toJSON());
  const clip = { x: rect.x + rect.width * (49 * 9) / 720, y: rect.y + rect.height * (6 * 16) / 400,
                 width: rect.width * (23 * 9) / 720, height: rect.height * 16 / 400 };
  const png = lib.decodePng(Buffer.from(await page.screenshot({ clip })));
  // The edges of the clip may fall inside a pixel; only the inner rows and columns count.
  let blended = 0;
  for (let y = 2; y < png.height - 2; ++y) {
    for (let x = 2; x < png.width - 2; ++x) if (!PALETTE.has(png.pixels[y * png.width + x])) ++blended;
  }
  return blended;
}

// ---- zoom -------------------------------------------------------------------------------------------

// A 1280 x 800 window zoomed from 50 % to 300 %: the screen's device pixels never fewer as it
// zooms in (but for what a classic scroll bar takes as it grows); whole multiples drawn
// unsmoothed, any other scale smoothed. Then a 1366 x 768 window
// at ratio 2, whose room takes three device pixels for each of the VGA's, exactly.
async function zoomRun(browser, url) {
  const page = await open(browser, url);
  await showing(page, MONTH_PROMPT);
  const seen = [];
  for (const zoom of [0.5, 1, 1.5, 2, 2.5, 3]) {
    await page.setViewport({ width: Math.round(1280 / zoom), height: Math.round(800 / zoom), deviceScaleFactor: zoom });
    await sleep(200);
    const s = await screenShown(page);
    s.zoom = zoom;
    s.blended = await blendedPixels(page);
    seen.push(s);
  }
  const said = seen.map((s) => `${s.zoom * 100} %: ${s.device.toFixed(0)} px at ${s.scale.toFixed(3)}, ` +
                               `${s.rendering}, ${s.blended} blended`).join('; ');
  const shrunk = seen.filter((s, i) => i > 0 && s.device < seen[i - 1].device - (s.gutter - seen[i - 1].gutter) - 1);
  check(shrunk.length === 0 && seen[1].device >= 1200, `zooming in never makes the screen smaller (${said})`);
  const wrongDrawing = seen.filter((s) => Number.isInteger(s.scale) !== (s.rendering !== 'auto') ||
                                          Number.isInteger(s.scale) !== (s.blended === 0));
  check(wrongDrawing.length === 0, 'each zoom draws whole multiples unsmoothed and any other scale smoothed ' +
        `(${wrongDrawing.map((s) => s.zoom * 100 + ' %').join(', ') || 'all'})`);

  // At ratio 2 in 1366 x 768: 2160 x 1200 device pixels, every pixel of the VGA's a 3 x 3 block of
  // the canvas's colour there (but for the cells that blink above it).
  await page.setViewport({ width: 1366, height: 768, deviceScaleFactor: 2 });
  await sleep(300);
  const s = await screenShown(page);
  const source = await lib.grabCanvas(page);
  const blink = await page.evaluate(() => Module.stats.blink);
  const blinking = new Set(blink.runs.flatMap((r) => [...Array(r.length).keys()].map((i) => r.row * 80 + r.col + i)));
  if (blink.cursor) blinking.add(blink.cursor.row * 80 + blink.cursor.col);
  const rect = await page.$eval('#screen', (c) => c.getBoundingClientRect().toJSON());
  const big = lib.decodePng(Buffer.from(await page.screenshot({ clip: rect })));
  let differs = big.width === 2160 && big.height === 1200 ? null : `${big.width}x${big.height}`;
  for (let i = 0; !differs && i < big.pixels.length; ++i) {
    const x = Math.floor((i % big.width) / 3), y = Math.floor(Math.floor(i / big.width) / 3);
    if (blinking.has(Math.floor(y / 16) * 80 + Math.floor(x / 9))) continue;
    if (big.pixels[i] !== source[y * lib.WIDTH + x]) differs = `pixel ${x},${y}`;
  }
  check(s.scale === 3 && !differs, `1366×768 at ratio 2: three device pixels for each of the screen's, exactly ` +
        `(scale ${s.scale}${differs ? ', ' + differs : ''})`);
  await page.close();
}

// ---- phones and tablets -----------------------------------------------------------------------------

// Where the screen, each of the PC keys and the cursor's row lie, in the view's coordinates (the
// cursor stands at the question on row 7).
function layout(page) {
  return page.evaluate(() => {
    const view = window.visualViewport;
    const box = (e) => {
      const r = e.getBoundingClientRect();
      return { left: r.left - view.offsetLeft, top: r.top - view.offsetTop, right: r.right - view.offsetLeft,
               bottom: r.bottom - view.offsetTop };
    };
    const screen = box(document.getElementById('screen'));
    const keys = [...document.querySelectorAll('#pckeys button')].map(box);
    const cursor = Module.stats.blink && Module.stats.blink.cursor;
    const rowHeight = (screen.bottom - screen.top) / 25;
    const row = cursor ? { top: screen.top + cursor.row * rowHeight, bottom: screen.top + (cursor.row + 1) * rowHeight } : null;
    return { screen, keys, row, rowHeight, width: view.width, height: view.height };
  });
}

const inView = (l, b) => b.left >= -0.5 && b.top >= -0.5 && b.right <= l.width + 0.5 && b.bottom <= l.height + 0.5;
const overlaps = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;

async function phoneRun(browser, url) {
  const phone = { isMobile: true, hasTouch: true };
  const page = await open(browser, url, (p) => p.setViewport({ width: 393, height: 851, deviceScaleFactor: 2.75, ...phone }));
  await showing(page, MONTH_PROMPT);
  if (!(await page.evaluate(() => matchMedia('(pointer: coarse)').matches))) {
    console.log('skip phones and tablets: this browser does not emulate a touch screen');
    await page.close();
    return;
  }
  // [what, viewport, the least width of the screen (CSS pixels)]
  for (const [what, viewport, least] of [
    ['a phone upright', { width: 393, height: 851, deviceScaleFactor: 2.75 }, 380],
    ['a phone upright with its keyboard up', { width: 393, height: 420, deviceScaleFactor: 2.75 }, 380],
    ['a phone sideways', { width: 844, height: 390, deviceScaleFactor: 3, isLandscape: true }, 660],
    ['a phone sideways with its keyboard up', { width: 844, height: 170, deviceScaleFactor: 3, isLandscape: true }, 660],
    ['a phone sideways with its keyboard up and the address bar', { width: 844, height: 120, deviceScaleFactor: 3, isLandscape: true }, 660],
    ['an iPhone SE sideways', { width: 667, height: 375, deviceScaleFactor: 2, isLandscape: true }, 480],
    ['an iPhone SE sideways with its keyboard up', { width: 667, height: 150, deviceScaleFactor: 2, isLandscape: true }, 480],
    ['a tablet upright', { width: 820, height: 1180, deviceScaleFactor: 2 }, 720],
  ]) {
    await page.setViewport({ ...viewport, ...phone });
    await sleep(250);
    const l = await layout(page);
    const keysOut = l.keys.filter((k) => !inView(l, k) || overlaps(k, l.screen)).length;
    const width = l.screen.right - l.screen.left;
    check(keysOut === 0 && width >= least && l.rowHeight >= 8 && l.row && l.row.top - l.rowHeight >= -0.5 && l.row.bottom + l.rowHeight <= l.height + 0.5 && l.screen.left >= -0.5 &&
          l.screen.right <= l.width + 0.5,
          `${what} (${l.width}×${l.height}): the screen ${width.toFixed(0)} px wide with rows ` +
          `${l.rowHeight.toFixed(1)} px high, the cursor's row and those beside it in view (${l.row.top.toFixed(0)} to ` +
          `${l.row.bottom.toFixed(0)}), ${l.keys.length - keysOut} of ` +
          `${l.keys.length} PC keys in view beside or under it`);
  }
  await page.close();
}

// From the first paint on, the screen has the size it keeps: nothing moves as the page starts.
async function layoutShiftRun(browser, url) {
  for (const [what, viewport] of [
    ['a phone', { width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true }],
    ['a 1280×800 window', { width: 1280, height: 800, deviceScaleFactor: 1 }],
    ['a 1600×1000 window', { width: 1600, height: 1000, deviceScaleFactor: 1 }],
  ]) {
    if (viewport.deviceScaleFactor !== 1 && lib.lacks('pixelRatio')) {
      lib.skip(what, lib.lacks('pixelRatio'));
      continue;
    }
    const page = await open(browser, url, async (p) => {
      await p.setViewport(viewport);
      await p.evaluateOnNewDocument(() => {
        window.__shifts = PerformanceObserver.supportedEntryTypes.includes('layout-shift') ? [] : null;
        if (!window.__shifts) return;
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) if (!e.hadRecentInput) window.__shifts.push(e.value);
        }).observe({ type: 'layout-shift', buffered: true });
      });
    });
    await showing(page, MONTH_PROMPT);
    await sleep(500);
    const shifts = await page.evaluate(() => window.__shifts);
    if (!shifts) {
      console.log(`skip ${what}: this browser reports no layout shifts`);
      await page.close();
      continue;
    }
    const cls = shifts.reduce((a, b) => a + b, 0);
    check(cls === 0, `${what}: nothing moves as the page starts (layout shift ${cls.toFixed(4)} in ${shifts.length})`);
    await page.close();
  }
}

// Text typed on a phone's keyboard while the page still loads reaches the program once it runs:
// while the program's WebAssembly is on its way, and while the page's own keyboard script is (the
// page shows, and its field takes text, before that has come). The file is asked for with the
// build's name (`?v=`) after it.
async function earlySoftTextRun(browser, url) {
  // [what is on its way, its file, whether the page's scripts have all run as the text is typed]
  for (const [what, held, scriptsRun] of [['the program', 'tivrolan.wasm', true],
                                          ["the page's keyboard script", 'page_keys.js', false]]) {
    const context = await lib.newContext(browser);
    const page = await context.newPage();
    page.once('close', () => context.close().catch(() => {}));
    await page.setViewport({ width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true });
    await page.setRequestInterception(true);
    page.on('request', (r) => (new URL(r.url()).pathname.endsWith(`/${held}`) ? sleep(1500).then(() => r.continue())
                                                                               : r.continue()));
    // The page's load waits for every script (but not for the program).
    const loaded = page.goto(url);
    if (scriptsRun) await loaded;
    await page.waitForSelector('#keyboard');
    await page.focus('#keyboard');
    // What the phone's keyboard does to the field, as the browser reports it: text inserted, then a
    // line break (no key of its own; in every engine).
    await page.evaluate(() => {
      document.execCommand('insertText', false, '7');
      document.execCommand('insertLineBreak');
    });
    const frames = await page.evaluate(() => (window.Module ? Module.stats.frames : 0));
    await loaded;
    const reached = await showing(page, 'Enter a day number ?', 10000);
    const kept = await page.evaluate(() => Module.stats.earlyKeys);
    check(frames === 0 && kept === 2 && reached,
          `a phone keyboard's text typed while ${what} loads reaches it (${kept} kept, ${frames} frames before)`);
    await page.close();
  }
}

// ---- screen readers ---------------------------------------------------------------------------------

function flatten(node, out = []) {
  if (!node) return out;
  out.push(node);
  for (const c of node.children || []) flatten(c, out);
  return out;
}

const tree = async (page) => flatten(await page.accessibility.snapshot({ interestingOnly: false }));

// The accessibility tree as a screen reader finds it, where the browser gives it to puppeteer
// (Chromium); elsewhere only axe-core's checks and the rows' text are looked at.
async function hasTree(page) {
  const why = lib.lacks('accessibility');
  if (why) {
    lib.skip('the accessibility tree', why);
    return false;
  }
  try {
    await page.accessibility.snapshot();
    return true;
  } catch (e) {
    if (!/not support/i.test(e.message)) throw e;
    console.log(`skip the accessibility tree: ${e.message}`);
    return false;
  }
}

async function readerRun(browser, url) {
  const page = await open(browser, url);
  await showing(page, MONTH_PROMPT);
  const withTree = await hasTree(page);
  const field = async () => (await tree(page)).find((n) => n.role === 'textbox' && /PC's screen/.test(n.name));
  const values = [];
  for (const key of ['1', '3', 'Backspace', '2']) {
    await page.keyboard.press(key);
    await sleep(250);
    if (withTree) values.push(((await field()) || {}).value);
  }
  if (withTree) {
    check(JSON.stringify(values.map((v) => v && v.trim())) === JSON.stringify(['1', '13', '1', '12']),
          `the screen's field holds the answer as it is typed and mended (${JSON.stringify(values)})`);
  }
  await page.keyboard.press('Enter');
  await showing(page, 'Enter a day number ?');
  await sleep(200);
  if (withTree) await treeChecks(page, field);

  const axe = await page.evaluate(`${fs.readFileSync(require.resolve('axe-core'), 'utf8')}
    axe.run(document).then((r) => r.violations.map((v) => v.id + ': ' + v.nodes.map((n) => n.target).join(', ')))`);
  check(axe.length === 0, `axe-core finds nothing amiss${axe.length ? ': ' + axe.join('; ') : ''}`);

  // The day and year, the month shown, ESC: the credit box stands for a few seconds before the
  // program ends, and the rows say it meanwhile.
  await page.focus('#keyboard');
  await page.keyboard.type('14');
  await page.keyboard.press('Enter');
  await showing(page, 'Enter Year');
  await page.keyboard.type('1990');
  await page.keyboard.press('Enter');
  await showing(page, 'Press ENTER> to replay');
  await page.keyboard.press('Escape');
  const credit = await showing(page, 'This program was created in part with', 2000);
  const ended = await page.evaluate(() => Module.stats.ended);
  check(credit && ended === null, `the rows show the credit box while it stands (ended: ${ended})`);
  await page.close();
}

// At the day's question: the field empty again, the headings, the mute button.
async function treeChecks(page, field) {
  check(((await field()) || {}).value.trim() === '', 'a new question starts with the field empty');

  const nodes = await tree(page);
  const headings = nodes.filter((n) => n.role === 'heading');
  const rowsAt = nodes.findIndex((n) => n.role === 'heading' && n.name === 'The 25 rows of the screen');
  const after = nodes.slice(rowsAt + 1).find((n) => n.name && n.name !== 'The 25 rows of the screen');
  check(headings.some((h) => h.level === 1) && rowsAt >= 0 && after && after.name.replace(/ +/g, ' ').includes('Enter a day number ?'),
        `a heading of the first level, and the rows under a heading of their own (${headings.map((h) => `${h.level}: ${h.name}`).join('; ')})`);

  const mute = async () => (await tree(page)).find((n) => n.role === 'button' && /Mute|Sound/.test(n.name));
  const off = await mute();
  await page.click('#mute');
  const on = await mute();
  await page.click('#mute');
  check(off.name === 'Mute' && !off.pressed && on.name === 'Mute' && on.pressed === true,
        `the mute button keeps its name and says whether it is pressed (${off.name}, ${off.pressed}; ${on.name}, ${on.pressed})`);
}

(async () => {
  const { server, url } = await lib.serve(webDir);
  const { browser, close } = await lib.launch();
  try {
    await lib.needs('pixelRatio', 'zoom and pixel ratios', () => zoomRun(browser, url));
    await lib.needs(['touch', 'pixelRatio'], 'phones and tablets', () => phoneRun(browser, url));
    await layoutShiftRun(browser, url);
    await lib.needs(['pixelRatio', 'interception'], 'a phone keyboard\'s early text', () => earlySoftTextRun(browser, url));
    await readerRun(browser, url);
  } finally {
    await close();
    server.close();
  }
  if (failures.length) {
    console.log(`${failures.length} check(s) failed`);
    process.exit(1);
  }
  console.log('the screen at every zoom, on phones and for screen readers: all checks passed');
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
