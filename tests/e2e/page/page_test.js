// The web page in headless Chromium, as a person uses it: a query typed at the prompts, the month
// window checked pixel by pixel against the font and the palette, the cursor and the 14th blinking
// as the page shows them, ENTER giving back the cascade, ESC ending with the credit box; no error
// logged, and nothing woken while the program waits for a key.
//   node page_test.js <build-web/web> <generated font .inc>
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');
const lib = require('./lib');

const [webDir, fontFile] = process.argv.slice(2);
const font = lib.readFont(fontFile);

// The blink worker as the build wrote it, and the frames of its two blinks.
const WORKER = fs.readFileSync(path.join(webDir, 'blink_worker.js'), 'utf8');
const workerNumber = (name) => Number((WORKER.match(new RegExp(`const ${name} = ([0-9]+);`)) || [])[1]);
const CURSOR_HALF = workerNumber('CURSOR_HALF');
const TEXT_HALF = workerNumber('TEXT_HALF');

// While the program waits for a key nothing wakes the page: the PC's timer ticks are delivered
// when it next wakes, and the blink turns on a thread of its own.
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

// The VGA's blink at `t` on the page's clock, as a name: whether the cursor shows (the first 8
// frames of 16) and whether blinking text is hidden (the second 16 frames of 32).
function phaseAt(blink, t) {
  const frame = Math.floor((t - blink.origin) / blink.frameMs);
  const cursor = blink.cursor && Math.floor(frame / CURSOR_HALF) % 2 === 0 ? 'cursor' : 'no cursor';
  return `${cursor}, text ${Math.floor(frame / TEXT_HALF) % 2 ? 'hidden' : 'shown'}`;
}

// The built worker's drawing at the clocks of the table the C++ faces are held to
// (tests/faces/blink_phases.txt), with the frame length the program sends: at each, the cursor
// and the blinking text as the table has them, and its timer set for the cursor's next turn.
function checkWorkerAgainstTable(frameMs) {
  const PIT_HZ = 1193182;
  const table = fs.readFileSync(path.join(__dirname, '../../faces/blink_phases.txt'), 'utf8')
    .split('\n').filter((l) => /^[0-9]/.test(l)).map((l) => l.trim().split(/\s+/).map(Number));
  const cursor = { row: 10, col: 20, first: 13, last: 14, color: 0xaaaaaa };
  const run = { row: 4, col: 6, length: 3, color: 0x0000aa };
  const wrong = [];
  for (const [clock, cursorShown, textShown, nextCursorTurn] of table) {
    const now = (clock * 1000) / PIT_HZ;
    const filled = [];
    let delay = null;
    const context = {
      canvas: { width: 720, height: 400 },
      setTransform() {},
      clearRect() {},
      fillRect(x, y) { filled.push({ x, y }); },
    };
    const sandbox = {
      performance: { timeOrigin: 0, now: () => now },
      setTimeout: (f, ms) => { delay = ms; return 1; },
      clearTimeout() {},
    };
    sandbox.self = sandbox;
    vm.runInNewContext(WORKER, sandbox);
    const blink = sandbox.makeBlink(() => {});
    blink.update({ surface: { getContext: () => context } });
    blink.update({ layout: { cursor, runs: [run], origin: 0, frameMs, first: 0 } });
    const cursorOn = filled.some((f) => f.x === cursor.col * 9 && f.y === cursor.row * 16 + cursor.first);
    const textHidden = filled.some((f) => f.x === run.col * 9 && f.y === run.row * 16);
    const turnMs = (nextCursorTurn * 1000) / PIT_HZ;
    if (cursorOn !== (cursorShown === 1) || textHidden !== (textShown === 0) || delay === null ||
        Math.abs(now + delay - turnMs) > 1) {
      wrong.push(`clock ${clock}: cursor ${cursorOn ? 'on' : 'off'}, text ${textHidden ? 'hidden' : 'shown'}, ` +
                 `woken after ${delay} ms (the turn ${(turnMs - now).toFixed(2)} ms on)`);
    }
  }
  check(CURSOR_HALF > 0 && TEXT_HALF > 0 && table.length >= 8 && wrong.length === 0,
        `the built blink worker (${CURSOR_HALF} and ${TEXT_HALF} frames a half) turns at the VGA's clocks of the ` +
        `table, as the terminal and the window do${wrong.length ? ': ' + wrong.join('; ') : ''}`);
}

// The screen as the VGA shows it in a phase: the steady picture, the blinking cells' background
// over their text when it is hidden, the cursor's lines in its colour when it shows.
function screenInPhase(steady, blink, phase) {
  const out = steady.slice();
  const fill = (x, y, w, h, colour) => {
    for (let j = y; j < y + h; ++j) out.fill(colour, j * lib.WIDTH + x, j * lib.WIDTH + x + w);
  };
  if (phase.endsWith('hidden')) for (const r of blink.runs) fill(r.col * 9, r.row * 16, r.length * 9, 16, r.color);
  const c = blink.cursor;
  if (c && phase.startsWith('cursor')) fill(c.col * 9, c.row * 16 + c.first, 9, c.last - c.first + 1, c.color);
  return out;
}

// Looks at the screen for `ms` while the program waits. Every look must be the steady picture
// with what blinks in one phase of the VGA's blink, and that phase the VGA's own whenever the look
// lies wholly inside one (a display frame of slack either side). Returns the phases seen, how many
// different pictures the phases make, how many looks could be timed, and what was wrong.
async function watchBlink(page, ms) {
  const blink = await page.evaluate(() => Module.stats.blink);
  const steady = await lib.grabCanvas(page);
  const rect = await page.$eval('#screen', (c) => c.getBoundingClientRect().toJSON());
  const phases = ['cursor, text shown', 'no cursor, text shown', 'cursor, text hidden', 'no cursor, text hidden'];
  const pictures = phases.map((p) => screenInPhase(steady, blink, p));
  const same = (a, b) => a.every((v, i) => v === b[i]);
  const distinct = pictures.filter((p, i) => pictures.findIndex((q) => same(p, q)) === i).length;
  const seen = new Set();
  const problems = [];
  let timed = 0;
  // A look takes a while: the watch goes on (up to four times as long) until four were timed.
  const from0 = Date.now();
  for (; (Date.now() - from0 < ms || timed < 4 && Date.now() - from0 < 4 * ms) && problems.length < 3;) {
    const from = await page.evaluate(() => performance.now());
    const png = await page.screenshot({ clip: rect });
    const to = await page.evaluate(() => performance.now());
    const shown = lib.decodePng(Buffer.from(png)).pixels;
    const matching = phases.filter((p, i) => same(shown, pictures[i]));
    if (!matching.length) {
      const at = shown.findIndex((v, i) => v !== pictures[1][i]);
      problems.push(`a look that is no phase of the blink (pixel ${at % lib.WIDTH},${Math.floor(at / lib.WIDTH)})`);
      continue;
    }
    seen.add(matching.join(' or '));
    const phase = phaseAt(blink, from - 17);
    if (phase !== phaseAt(blink, to + 17)) continue;
    ++timed;
    if (!matching.includes(phase)) {
      problems.push(`at ${from.toFixed(0)} to ${to.toFixed(0)} ms the screen showed ${matching[0]}, the VGA ${phase}`);
    }
  }
  return { seen, distinct, timed, problems };
}

function checkBlink(watched, what) {
  check(watched.problems.length === 0 && watched.seen.size === watched.distinct && watched.timed >= 3,
        `${what} as each of the ${watched.distinct} pictures of the blink's phases, at the VGA's times (${[...watched.seen].join('; ')}; ` +
        `${watched.timed} looks timed${watched.problems.length ? '; ' + watched.problems.join('; ') : ''})`);
}

// How often the blink's timer woke it in `ms` of waiting, and how often the VGA's cursor turns
// meanwhile.
async function blinkWakesIn(page, ms) {
  const { frameMs } = await page.evaluate(() => Module.stats.blink);
  // The time between the two counts on the page's clock, as the answers came (a slow round trip
  // to the browser does not count).
  const count = () => page.evaluate(() => Module.blinkWakes().then((r) => ({ wakes: r.wakes, at: performance.now() })));
  const before = await count();
  await sleep(ms);
  const after = await count();
  return { wakes: after.wakes - before.wakes, vga: (after.at - before.at) / (8 * frameMs) };
}

// The blink, drawing where `on` says ('worker' or 'page'), wakes once for each of the cursor's
// turns over 2 s, within two.
async function checkBlinkWakes(page, on, what) {
  const turning = await blinkWakesIn(page, 2000);
  check(Math.abs(turning.wakes - turning.vga) <= 2 && (await page.evaluate(() => Module.stats.blinkOn)) === on,
        `${what} once for each of the cursor's turns (${turning.wakes} in 2 s, the VGA ${turning.vga.toFixed(1)})`);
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
  checkWorkerAgainstTable((await page.evaluate(() => Module.stats.blink)).frameMs);
  const before = await lib.grabCanvas(page);
  checkBlink(await watchBlink(page, 2500), 'at the prompt the cursor (nothing else there blinks visibly) shows');

  // At the prompt only the cursor blinks: nothing may wake the page more often than it turns.
  const atPrompt = await watchIdle(page, 3000);
  console.log(`  at the prompt: ${atPrompt.count} wake-ups in 3 s, shortest gap ${atPrompt.gap.toFixed(1)} ms`);
  check(atPrompt.frames === 0, 'no animation frames while the prompt waits');
  check(wokeNobody(atPrompt), 'no timer wakes the page while the prompt waits');
  // The blink's own thread wakes as often as the cursor turns, no more; hidden, it waits.
  await checkBlinkWakes(page, 'worker', 'the blink\'s worker wakes');
  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  const hidden = await blinkWakesIn(page, 1000);
  await page.evaluate(() => {
    delete document.hidden;
    document.dispatchEvent(new Event('visibilitychange'));
  });
  const shownAgain = await blinkWakesIn(page, 1000);
  check(hidden.wakes === 0 && shownAgain.wakes >= 7, `a hidden page's blink waits (${hidden.wakes} wakes in 1 s hidden, ` +
        `${shownAgain.wakes} seen again)`);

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
  checkBlink(await watchBlink(page, 2000), 'in the key loop the 14th blinks');

  const inLoop = await watchIdle(page, 3000);
  console.log(`  in the key loop: ${inLoop.count} wake-ups in 3 s, shortest gap ${inLoop.gap.toFixed(1)} ms`);
  check(inLoop.frames === 0, 'no animation frames while the key loop waits');
  check(wokeNobody(inLoop), 'no timer wakes the page while the key loop waits');

  const stats = await page.evaluate(() => Module.stats);
  await lib.needs('sound', 'the tone sweep reaching the audio worklet', () =>
    check(stats.audioOutput === 'worklet' && stats.audioPeak > 0.05,
          `the tone sweep reached the audio worklet (peak ${stats.audioPeak.toFixed(3)})`));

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
  await lib.needs('longTasks', 'the page never freezing', () =>
    check(longTasks.length === 0, `the page never froze once the program ran (${JSON.stringify(longTasks)})`));
  await lib.needs('console', 'no error logged', () =>
    check(errors.length === 0, `the page logged no error${errors.length ? ': ' + errors.join(' | ') : ''}`));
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
  // The system's key first: under Xvfb WebKit names that key's own keydown AltLeft.
  await page.keyboard.down('Meta');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Meta');
  for (const k of ['Backspace', 'Tab', 'F1', 'F5', 'F12', 'Alt', 'Help']) await page.keyboard.press(k);
  const prevented = await page.evaluate(() => window.__prevented);
  const taken = ['Backspace', 'Tab', 'F1', 'AltLeft'].filter((c) => prevented[c] !== true);
  const left = ['F5', 'F12', 'Help', 'KeyC'].filter((c) => prevented[c] !== false);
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

// A browser that cannot hand a canvas to a worker: the page blinks on its own thread, as exactly,
// waking as often as the cursor turns.
async function fallbackBlinkRun(browser, url) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => { delete HTMLCanvasElement.prototype.transferControlToOffscreen; });
  await page.goto(url);
  await waitForScreen(page, MONTH_PROMPT, 'month prompt');
  checkBlink(await watchBlink(page, 2500), 'blinking on the page\'s thread, the cursor shows');
  await checkBlinkWakes(page, 'page', 'and it wakes');
  await page.close();
}

(async () => {
  const { server, url } = await lib.serve(webDir);
  const { browser, close } = await lib.launch();
  try {
    await queryRun(browser, url);
    await breakRun(browser, url);
    await pageRun(browser, url);
    await lib.needs('sound', 'the speaker through a ScriptProcessor', () => fallbackAudioRun(browser, url));
    await fallbackBlinkRun(browser, url);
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
