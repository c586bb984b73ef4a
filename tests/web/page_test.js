// The web page in headless Chromium, as a person uses it: a query typed at the prompts, the month
// window checked pixel by pixel against the font and the palette, the cursor and the 14th blinking
// as the page shows them, ENTER giving back the cascade, ESC ending with the credit box; no error
// logged, and nothing woken while the program waits for a key.
//   node page_test.js <build-web/web> <generated font .inc>
'use strict';

const lib = require('./lib');

const [webDir, fontFile] = process.argv.slice(2);
const font = lib.readFont(fontFile);

// While the program waits for a key nothing wakes the page: the PC's timer ticks are delivered
// when it next wakes, and the blink is the compositor's (its images keep in step for far longer
// than a watch).
function wokeNobody(wakes) {
  return wakes.count === 0;
}

const failures = [];
function check(ok, what) {
  if (!ok) failures.push(what);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Cells as [row, col, text, attr] runs; null when the canvas shows them all, else the first difference.
function screenDiffers(pixels, runs, shown = true) {
  for (const [row, col, text, attr] of runs) {
    const codes = lib.cp437(text);
    for (let i = 0; i < codes.length; ++i) {
      const a = typeof attr === 'function' ? attr(col + i) : attr;
      const d = lib.cellDiffers(pixels, font, row, col + i, codes[i], a, shown);
      if (d) return d;
    }
  }
  return null;
}

async function waitForScreen(page, runs, what, timeoutMs = 10000) {
  const until = Date.now() + timeoutMs;
  let last = '';
  while (Date.now() < until) {
    last = screenDiffers(await lib.grabCanvas(page), runs);
    if (!last) return true;
    await sleep(50);
  }
  console.log(`  (${what}: ${last})`);
  return false;
}

// The month window of January 1990 at rows 13 to 23, columns 40 to 77, yellow on blue, the " 14"
// (columns 42 to 44 of row 19) blinking, the key prompt over its bottom frame.
const MONTH = [
  '╔══════════[ January 1990 ]══════════╗',
  '║                                    ║',
  '║ Sun  Mon  Tue  Wed  Thu  Fri  Sat  ║',
  '║                                    ║',
  '║        1    2    3    4    5    6  ║',
  '║   7    8    9   10   11   12   13  ║',
  '║  14   15   16   17   18   19   20  ║',
  '║  21   22   23   24   25   26   27  ║',
  '║  28   29   30   31                 ║',
  '║                                    ║',
  ' Press ENTER> to replay or ESC to exit',
].map((text, i) => [13 + i, 40, text, i === 6 ? (col) => (col >= 42 && col <= 44 ? 0x9E : 0x1E) : 0x1E]);

const MONTH_PROMPT = [[7, 50, ' Enter a month number ? ', 0x1E]];

// Waits until what blinks is up above the canvas, for the layout the program last gave.
async function waitForBlink(page) {
  for (const until = Date.now() + 3000; Date.now() < until; await sleep(20)) {
    if (await page.evaluate(() => Module.stats.blinkShown === Module.stats.blink)) return;
  }
}

// The frames of an animated PNG: [{ ms, pixels }] with pixels as palette indices, and the palette.
function apngFrames(png) {
  const zlib = require('zlib');
  const width = png.readUInt32BE(16);
  const frames = [];
  let palette = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === 'PLTE') palette = [...Array(length / 3).keys()].map((i) => data.readUIntBE(i * 3, 3));
    if (type === 'fcTL') frames.push({ ms: data.readUInt16BE(20) * 1000 / data.readUInt16BE(22) });
    if (type === 'IDAT' || type === 'fdAT') {
      const raw = zlib.inflateSync(type === 'IDAT' ? data : data.subarray(4));
      frames[frames.length - 1].pixels = [...raw.subarray(1, 1 + width)];
    }
    at += length + 12;
  }
  return { width, height: png.readUInt32BE(20), palette, frames };
}

// What blinks at the prompt: single pixels stretched exactly over the cursor's lines and the
// blinking cells, one image for the cursor and one for each colour of blinking cells, their frames
// turning by turns at the VGA's rates (a half of the cursor's blink is 8 frames, the text's 16) and
// keeping to them within a millisecond over their whole loop.
async function checkBlinkImages(page) {
  const shown = await page.evaluate(async () => {
    const frame = document.getElementById('screen').getBoundingClientRect();
    const images = [...document.querySelectorAll('#blink img')].map((img) => {
      const r = img.getBoundingClientRect();
      const k = 720 / frame.width;
      return { src: img.src, x: Math.round((r.left - frame.left) * k), y: Math.round((r.top - frame.top) * k),
               w: Math.round(r.width * k), h: Math.round(r.height * k) };
    });
    const pngs = {};
    for (const src of new Set(images.map((i) => i.src))) {
      pngs[src] = btoa(String.fromCharCode(...new Uint8Array(await (await fetch(src)).arrayBuffer())));
    }
    return { images, pngs, blink: Module.stats.blink };
  });
  const { cursor, runs, frameMs } = shown.blink;
  const cells = new Map();  // every pixel of what blinks, by the colour it blinks in
  const want = new Map();
  for (const r of runs) {
    for (let y = r.row * 16; y < (r.row + 1) * 16; ++y) {
      for (let x = r.col * 9; x < (r.col + r.length) * 9; ++x) want.set(y * 720 + x, `text ${r.color}`);
    }
  }
  for (let y = cursor.row * 16 + cursor.first; y <= cursor.row * 16 + cursor.last; ++y) {
    for (let x = cursor.col * 9; x < cursor.col * 9 + 9; ++x) want.set(y * 720 + x, `cursor ${cursor.color}`);
  }
  const problems = [];
  const kinds = new Map();
  for (const [src, b64] of Object.entries(shown.pngs)) {
    const { width, height, palette, frames } = apngFrames(Buffer.from(b64, 'base64'));
    const isCursor = shown.images.some((i) => i.src === src && i.y === cursor.row * 16 + cursor.first &&
                                              i.x === cursor.col * 9);
    const half = (isCursor ? 8 : 16) * frameMs;
    let total = 0;
    frames.forEach((f, i) => {
      total += f.ms;
      if (Math.abs(total - (i + 1) * half) > 1) problems.push(`frame ${i} of ${isCursor ? 'the cursor' : 'text'} ends at ${total} ms`);
      if (i && f.pixels[0] === frames[i - 1].pixels[0]) problems.push(`frames ${i - 1} and ${i} alike`);
    });
    if (width !== 1 || height !== 1 || frames.length % 2 || frames.length < 4) {
      problems.push(`image ${width}x${height} of ${frames.length} frames`);
    }
    kinds.set(src, `${isCursor ? 'cursor' : 'text'} ${palette[1]}`);
  }
  for (const i of shown.images) {
    for (let y = i.y; y < i.y + i.h; ++y) {
      for (let x = i.x; x < i.x + i.w; ++x) {
        if (cells.has(y * 720 + x)) problems.push(`pixel ${x},${y} covered twice`);
        cells.set(y * 720 + x, kinds.get(i.src));
      }
    }
  }
  const wrong = [...want].filter(([at, kind]) => cells.get(at) !== kind).length +
                [...cells.keys()].filter((at) => !want.has(at)).length;
  if (wrong) problems.push(`${wrong} pixels covered wrongly`);
  const colours = new Set(runs.map((r) => r.color)).size + 1;
  check(problems.length === 0 && Object.keys(shown.pngs).length === colours,
        `the cursor and the blinking cells turn in ${Object.keys(shown.pngs).length} one-pixel images over ` +
        `${shown.images.length} boxes, exactly over what blinks, in step with the VGA${problems.length ? ': ' + problems.slice(0, 3).join('; ') : ''}`);
}

// Records, in the page, every animation frame and every timer callback that runs.
function instrument() {
  // Tasks of 50 ms or more: the page would not answer meanwhile.
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__longTasks.push({ at: e.startTime, ms: e.duration });
  }).observe({ entryTypes: ['longtask'] });
  window.__wakes = [];
  const note = (kind) => window.__wakes.push({ kind, at: performance.now() });
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (f) => raf((t) => { note('frame'); f(t); });
  const st = window.setTimeout.bind(window);
  window.setTimeout = (f, ms, ...a) => st((...b) => { note('timeout'); f(...b); }, ms, ...a);
  const si = window.setInterval.bind(window);
  window.setInterval = (f, ms, ...a) => si((...b) => { note('interval'); f(...b); }, ms, ...a);
}

// Watches the page for `ms` while the program waits; what woke it, and the shortest gap.
async function watchIdle(page, ms) {
  await page.evaluate(() => { window.__wakes = []; });
  await sleep(ms);
  const wakes = await page.evaluate(() => window.__wakes);
  let gap = Infinity;
  for (let i = 1; i < wakes.length; ++i) gap = Math.min(gap, wakes[i].at - wakes[i - 1].at);
  return { frames: wakes.filter((w) => w.kind === 'frame').length, count: wakes.length, gap };
}

async function typeLine(page, text) {
  await page.keyboard.type(text, { delay: 30 });
  await page.keyboard.press('Enter');
}

async function queryRun(browser, url) {
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('requestfailed', (r) => errors.push(`${r.url()}: ${r.failure().errorText}`));
  await page.evaluateOnNewDocument(instrument);
  const response = await page.goto(url);
  if (!response.ok()) throw new Error(`${url}: ${response.status()}`);

  check(await waitForScreen(page, MONTH_PROMPT, 'month prompt'), 'the month prompt comes up');
  check((await page.evaluate(() => Module.stats.audioState)) === 'off', 'no sound is started before a key press');
  await page.evaluate(() => { window.__promptAt = performance.now(); });
  const before = await lib.grabCanvas(page);
  await waitForBlink(page);
  await checkBlinkImages(page);

  // At the prompt only the cursor blinks: nothing may wake the page more often than it turns.
  const atPrompt = await watchIdle(page, 3000);
  console.log(`  at the prompt: ${atPrompt.count} wake-ups in 3 s, shortest gap ${atPrompt.gap.toFixed(1)} ms`);
  check(atPrompt.frames === 0, 'no animation frames while the prompt waits');
  check(wokeNobody(atPrompt), 'no timer wakes the page while the prompt waits');

  // The cursor blinks above the canvas, on its scan lines in its cell's foreground colour, as a
  // VGA draws it; nothing else of the screen changes meanwhile.
  const cursor = await page.evaluate(() => Module.stats.blink.cursor);
  const steadyCanvas = await lib.grabCanvas(page);
  const cursorSeen = new Set();
  let cursorExact = cursor !== null;
  for (const until = Date.now() + 1500; Date.now() < until && cursorExact;) {
    const shown = await lib.grabScreen(page);
    let lit = 0;
    for (let i = 0; i < shown.length && cursorExact; ++i) {
      const x = i % lib.WIDTH, y = Math.floor(i / lib.WIDTH);
      const inCursor = Math.floor(x / 9) === cursor.col && y >= cursor.row * 16 + cursor.first && y <= cursor.row * 16 + cursor.last;
      if (inCursor && shown[i] === cursor.color) ++lit;
      else if (shown[i] !== steadyCanvas[i]) cursorExact = false;
    }
    const lines = (cursor.last - cursor.first + 1) * 9;
    if (lit === lines) cursorSeen.add('shown');
    else if (lit === 0 || lines === 0) cursorSeen.add('hidden');
    else cursorExact = false;
    await sleep(30);
  }
  const [cr, cc] = [cursor && cursor.row, cursor && cursor.col];
  check(cursorExact && cursorSeen.size === 2 && cr === 6 && cc === 73 && cursor.first === 14 && cursor.last === 14,
        `the cursor after the question blinks on scan line 14 of its cell, the rest stays (${JSON.stringify(cursor)}, ${[...cursorSeen]})`);

  await typeLine(page, '1');
  // The day is typed with a slip and mended with Backspace, which must reach the line editor.
  await page.keyboard.type('15', { delay: 30 });
  await page.keyboard.press('Backspace');
  await typeLine(page, '4');
  await typeLine(page, '1990');
  check(await waitForScreen(page, MONTH, 'month window', 15000),
        'January 1990 shows pixel for pixel in the font and the palette');

  // Both phases of the 14th as the page shows it, every other cell of the window unchanged.
  const seen = new Set();
  let steady = true;
  for (const until = Date.now() + 3000; Date.now() < until && seen.size < 2;) {
    const pixels = await lib.grabScreen(page);
    if (!screenDiffers(pixels, MONTH, true)) seen.add('shown');
    else if (!screenDiffers(pixels, MONTH, false)) seen.add('hidden');
    else steady = false;
    await sleep(40);
  }
  check(seen.size === 2 && steady, 'the 14th blinks and the rest of the window stays');

  const inLoop = await watchIdle(page, 3000);
  console.log(`  in the key loop: ${inLoop.count} wake-ups in 3 s, shortest gap ${inLoop.gap.toFixed(1)} ms`);
  check(inLoop.frames === 0, 'no animation frames while the key loop waits');
  check(wokeNobody(inLoop), 'no timer wakes the page while the key loop waits');

  const stats = await page.evaluate(() => Module.stats);
  check(stats.audioOutput === 'worklet' && stats.audioPeak > 0.05,
        `the tone sweep reached the audio worklet (peak ${stats.audioPeak.toFixed(3)})`);

  // ENTER: the two windows go and the cascade under them is back as it was, pixel for pixel.
  await page.keyboard.press('Enter');
  check(await waitForScreen(page, MONTH_PROMPT, 'month prompt again'), 'ENTER asks again');
  const after = await lib.grabCanvas(page);
  let same = true;
  for (let y = 12 * 16; y < 24 * 16 && same; ++y) {
    for (let x = 39 * 9; x < 78 * 9; ++x) if (after[y * lib.WIDTH + x] !== before[y * lib.WIDTH + x]) same = false;
  }
  check(same, 'ENTER gives back the cascade under the month window');

  // A second query and ESC: every window goes, the credit box shows on blue, a lone Shift cuts
  // its pause short, and the program ends with its last screen left standing.
  await typeLine(page, '2');
  await typeLine(page, '29');
  await typeLine(page, '0');
  await waitForScreen(page, [[23, 40, ' Press ENTER> to replay or ESC to exit', 0x1E]], 'key prompt', 15000);
  await page.keyboard.press('Escape');
  const blankRows = [];
  for (const row of [1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25]) blankRows.push([row, 1, ' '.repeat(80), 0x1E]);
  check(await waitForScreen(page, blankRows, 'credit screen'), 'ESC clears to blue around the credit box');
  // The box opens with its growth effect; it stands once two looks a while apart agree.
  let credit = await lib.grabCanvas(page);
  for (let i = 0; i < 20; ++i) {
    await sleep(150);
    const again = await lib.grabCanvas(page);
    if (again.every((p, j) => p === credit[j])) break;
    credit = again;
  }
  check(screenDiffers(credit, [[10, 19, ' '.repeat(43), 0x1E]]) !== null, 'the credit box is drawn');
  const shiftAt = Date.now();
  await page.keyboard.press('Shift');
  let ended = null;
  while (Date.now() - shiftAt < 5000 && ended === null) {
    ended = await page.evaluate(() => Module.stats.ended);
    await sleep(20);
  }
  const waited = Date.now() - shiftAt;
  check(ended === 0 && waited < 1500, `a lone Shift ends the credit pause, exit code 0 (after ${waited} ms)`);
  const last = await lib.grabCanvas(page);
  const changed = last.findIndex((p, i) => p !== credit[i]);
  check(changed < 0, 'the final screen stays on the canvas' +
        (changed < 0 ? '' : ` (pixel ${changed % lib.WIDTH},${Math.floor(changed / lib.WIDTH)} changed)`));
  const statusText = await page.$eval('#status', (e) => e.textContent);
  check(/start it again/.test(statusText), `the page says how to start again ("${statusText}")`);
  // Making the audio context at the first key is the browser's own stall (about 70 ms in headless
  // Chromium); anything else that long is the program keeping the browser from its turn.
  const longTasks = await page.evaluate(() => {
    const made = Module.stats.audioContextMade;
    const browsers = (t) => made && t.at <= made.at + 1 && t.at + t.ms >= made.at + made.ms - 1;
    return window.__longTasks.filter((t) => t.at > window.__promptAt && !browsers(t));
  });
  check(longTasks.length === 0, `the page never froze once the program ran (${JSON.stringify(longTasks)})`);
  check(errors.length === 0, `the page logged no error${errors.length ? ': ' + errors.join(' | ') : ''}`);
  await page.close();
}

// Ctrl+Pause is Ctrl+Break: at a prompt it ends the run with the break report, after a key.
async function breakRun(browser, url) {
  const page = await browser.newPage();
  await page.goto(url);
  await waitForScreen(page, MONTH_PROMPT, 'month prompt');
  await page.keyboard.down('Control');
  await page.keyboard.press('Pause');
  await page.keyboard.up('Control');
  check(await waitForScreen(page, [[7, 74, '*Brea', 0x1B]], 'break report'), 'Ctrl+Pause shows *Break*');
  // The key once the report has asked for one (the program empties the keyboard buffer first).
  for (const until = Date.now() + 3000; Date.now() < until; await sleep(20)) {
    if ((await page.$eval('#rows', (e) => e.textContent)).includes('Hit any key to return to system')) break;
  }
  await page.keyboard.press('KeyX');
  let ended = null;
  for (const until = Date.now() + 3000; Date.now() < until && ended === null; await sleep(20)) {
    ended = await page.evaluate(() => Module.stats.ended);
  }
  check(ended === 0, 'a key after the break report ends the run');
  await page.close();
}

// The keys the program reads are kept from the browser; keys the PC does not have are left to it.
// The canvas takes whole multiples of 720 x 400 where they fit.
async function pageRun(browser, url) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    // The browser's clock says 4 July 2031: the cascade must show that year's months.
    const RealDate = Date;
    window.Date = class extends RealDate {
      constructor(...a) {
        if (a.length) super(...a);
        else super(2031, 6, 4, 12, 0, 0);
      }
    };
    window.__prevented = {};
    // Registered after the page's own listener, so it sees what that one decided; then it keeps
    // the browser from acting on the key itself (F5 would reload the page).
    addEventListener('DOMContentLoaded', () => addEventListener('keydown', (e) => {
      window.__prevented[e.code] = e.defaultPrevented;
      e.preventDefault();
    }));
  });
  await page.goto(url);
  await waitForScreen(page, MONTH_PROMPT, 'month prompt');
  // January's window is the first of the cascade: its title on row 2 from column 13, in whatever
  // colours the cascade gives it (those of the cell that holds the '[').
  const pixels = await lib.grabCanvas(page);
  const attr = [...Array(128).keys()].find((a) => !lib.cellDiffers(pixels, font, 2, 13, 0x5B, a, true));
  check(attr !== undefined && !screenDiffers(pixels, [[2, 13, '[ January 2031 ]', attr]]),
        'the months are those of the browser\'s local date');
  for (const k of ['Backspace', 'Tab', 'F1', 'F5', 'F12', 'Alt', 'AudioVolumeUp']) await page.keyboard.press(k);
  await page.keyboard.down('Meta');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Meta');
  const prevented = await page.evaluate(() => window.__prevented);
  const taken = ['Backspace', 'Tab', 'F1', 'F12', 'AltLeft'].filter((c) => prevented[c] !== true);
  const left = ['F5', 'AudioVolumeUp', 'KeyC'].filter((c) => prevented[c] !== false);
  check(taken.length === 0 && left.length === 0,
        `the browser does not act on the program's keys and keeps its own (${JSON.stringify(prevented)})`);

  const widthAt = async (width, height) => {
    await page.setViewport({ width, height });
    await sleep(100);
    return page.$eval('#screen', (c) => c.getBoundingClientRect().width);
  };
  const wide = await widthAt(1600, 1000);
  const narrow = await widthAt(600, 700);
  check(wide === 1440 && narrow < 720, `the canvas scales by whole pixels where it fits (${wide}, ${narrow} px wide)`);
  await page.close();
}

// Where the browser has no AudioWorklet (a page from another machine over plain HTTP), the speaker
// plays through the older ScriptProcessor.
async function fallbackAudioRun(browser, url) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => { delete window.AudioWorkletNode; });
  await page.goto(url);
  await waitForScreen(page, MONTH_PROMPT, 'month prompt');
  await typeLine(page, '1');
  await typeLine(page, '14');
  await typeLine(page, '1990');
  await waitForScreen(page, [[23, 40, ' Press ENTER> to replay or ESC to exit', 0x1E]], 'key prompt', 15000);
  await sleep(300);
  const stats = await page.evaluate(() => Module.stats);
  check(stats.audioOutput === 'script-processor' && stats.audioPeak > 0.05,
        `without an AudioWorklet the sweep plays through a ScriptProcessor (${stats.audioOutput}, peak ${stats.audioPeak.toFixed(3)})`);
  await page.close();
}

(async () => {
  const { server, url } = await lib.serve(webDir);
  const { browser, close } = await lib.launch();
  try {
    await queryRun(browser, url);
    await breakRun(browser, url);
    await pageRun(browser, url);
    await fallbackAudioRun(browser, url);
  } finally {
    await close();
    server.close();
  }
  if (failures.length) {
    console.log(`${failures.length} check(s) failed`);
    process.exit(1);
  }
  console.log('web page: all checks passed');
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
