// Figures of the web page in one engine (TIVROLAN_ENGINE, as the tests: chromium, firefox or
// webkit), beside their goals: what the page loads (plain and gzip-compressed), the time from
// navigation to the first frame on the canvas, and what the page costs while the program waits for
// a key: the page's timer and frame callbacks and the blink worker's timer (and in Chromium its
// main thread's TaskDuration), and in the browser's processes as the system counts them (CPU time
// and context switches of every thread of the whole browser's process tree, and in Chromium of its
// renderer and GPU processes, from /proc), side by side with a plain page that only blinks a
// cursor on a canvas at the VGA's rate: each in a browser of its own, by turns, PAIRS times, as
// medians with the spread.
//   node bench/page_figures.js <build-web/web>   (bench/page_figures.sh runs it in each engine)
'use strict';

const fs = require('fs');
const zlib = require('zlib');
const lib = require('../tests/e2e/page/lib');

const CHROMIUM = lib.ENGINE === 'chromium';

const webDir = process.argv[2];
const LOADS = 15;
const PAIRS = Number(process.env.WEB_FIGURES_PAIRS) || 5;  // fewer for a quick look
const WATCH_MS = 8000;
const SETTLE_MS = 6000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function row(what, value, goal) {
  console.log(`${what.padEnd(44)} ${String(value).padStart(12)}   ${goal ? 'goal ' + goal : ''}`);
}

async function waitFor(page, test, ms = 10000) {
  for (const until = Date.now() + ms; Date.now() < until; await sleep(20)) if (await page.evaluate(test)) return;
  throw new Error(`timed out: ${test}`);
}

// Main-thread busy time (Chromium's TaskDuration) and wake-ups over `ms` of waiting (the page's
// own timer and frame callbacks).
// The blink's own wake-ups (its worker's timer) over the same time.
async function idleCost(page, cdp, ms) {
  await page.evaluate(() => { window.__wakes = 0; });
  const blinkBefore = (await page.evaluate(() => Module.blinkWakes())).wakes;
  const busy = async () => (cdp ? (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value : NaN);
  const before = await busy();
  await sleep(ms);
  const after = await busy();
  const wakes = await page.evaluate(() => window.__wakes);
  const blinkAfter = (await page.evaluate(() => Module.blinkWakes())).wakes;
  return { cpu: (after - before) / (ms / 1000) * 100, wakes: wakes / (ms / 1000),
           blinkWakes: (blinkAfter - blinkBefore) / (ms / 1000) };
}

// A page that blinks a cursor on a 720 x 400 canvas at the VGA's rate with a timer, as a canvas
// front end would without a compositor's help: the yardstick for the page's cost in the processes.
const PLAIN_BLINK = `<!DOCTYPE html><html><body style="margin:0;background:#111">
<canvas id="c" width="720" height="400"></canvas><script>
const c = document.getElementById('c').getContext('2d');
c.fillStyle = '#000';
c.fillRect(0, 0, 720, 400);
let on = false;
(function turn() {
  on = !on;
  c.fillStyle = on ? '#aaa' : '#000';
  c.fillRect(657, 110, 9, 1);
  setTimeout(turn, 8000 / 70.086);
})();
</script></body></html>`;

// The browser's processes of a kind ('renderer', 'gpu-process'; null: all of them), found from the
// browser's own.
function processesOf(rootPid, type) {
  const children = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(pid));
    } catch (e) {
      // gone meanwhile
    }
  }
  const found = [];
  for (const stack = [rootPid]; stack.length;) {
    const pid = stack.pop();
    for (const child of children.get(pid) || []) stack.push(child);
    try {
      if (!type || fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(`--type=${type}`)) found.push(pid);
    } catch (e) {
      // gone meanwhile
    }
  }
  return found;
}

// CPU time (ns, the scheduler's own count) and context switches (wake-ups) of every thread of
// `pids`, by thread.
function threadTotals(pids) {
  const totals = new Map();
  for (const pid of pids) {
    let threads = [];
    try {
      threads = fs.readdirSync(`/proc/${pid}/task`);
    } catch (e) {
      continue;
    }
    for (const t of threads) {
      try {
        const schedstat = fs.readFileSync(`/proc/${pid}/task/${t}/schedstat`, 'utf8');
        const status = fs.readFileSync(`/proc/${pid}/task/${t}/status`, 'utf8');
        totals.set(`${pid}/${t}`, {
          ns: Number(schedstat.split(' ')[0]),
          switches: Number(/\nvoluntary_ctxt_switches:\s+(\d+)/.exec(status)[1]) +
                    Number(/nonvoluntary_ctxt_switches:\s+(\d+)/.exec(status)[1]),
        });
      } catch (e) {
        // gone meanwhile
      }
    }
  }
  return totals;
}

// What the whole browser (and in Chromium its renderer and GPU processes) spends over `ms`: % of a
// core and wake-ups a second, over the threads that lived through the whole of it.
async function processCost(browser, ms) {
  const root = browser.process().pid;
  const kinds = { tree: processesOf(root, null) };
  if (CHROMIUM) Object.assign(kinds, { renderer: processesOf(root, 'renderer'), gpu: processesOf(root, 'gpu-process') });
  const before = {};
  for (const kind of Object.keys(kinds)) before[kind] = threadTotals(kinds[kind]);
  await sleep(ms);
  const out = {};
  for (const kind of Object.keys(kinds)) {
    let ns = 0;
    let switches = 0;
    for (const [thread, after] of threadTotals(kinds[kind])) {
      const then = before[kind].get(thread);
      if (!then) continue;
      ns += after.ns - then.ns;
      switches += after.switches - then.switches;
    }
    out[kind] = { cpu: ns / 1e6 / ms * 100, wakes: switches / (ms / 1000) };
  }
  return out;
}

function countWakes() {
  window.__wakes = 0;
  const st = window.setTimeout.bind(window);
  window.setTimeout = (f, ms, ...a) => st((...b) => { ++window.__wakes; f(...b); }, ms, ...a);
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (f) => raf((t) => { ++window.__wakes; f(t); });
}

// One whole session in a browser of its own: what it loaded, the page's own cost and the
// processes' at the prompt and in the key loop.
async function pageSession(url, served) {
  const { browser, close } = await lib.launch();
  try {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(countWakes);
    let cdp = null;
    if (CHROMIUM) {
      cdp = await page.target().createCDPSession();
      await cdp.send('Performance.enable');
    }
    served.length = 0;
    await page.goto(url);
    await waitFor(page, () => Module.stats.firstFrame > 0);
    // The start-up pause and the cascade, then the browser's compiling of the program's hot code
    // on its worker threads (which goes on a few seconds after the start and after the keys).
    await sleep(SETTLE_MS + 3000);
    // The processes first: the DevTools calls of the page's own figures come after them.
    const promptProcesses = await processCost(browser, WATCH_MS);
    const prompt = await idleCost(page, cdp, WATCH_MS);
    for (const line of ['1', '14', '1990']) {
      await page.keyboard.type(line);
      await page.keyboard.press('Enter');
    }
    await sleep(SETTLE_MS);  // the sweep, the month window and the compiling
    const loopProcesses = await processCost(browser, WATCH_MS);
    const loop = await idleCost(page, cdp, WATCH_MS);
    const audio = await page.evaluate(() => Module.stats.audioState);
    return { prompt, promptProcesses, loop, loopProcesses, audio, served: served.slice() };
  } finally {
    await close();
  }
}

// The plain canvas blink, alone in a browser of its own as the page was.
async function plainSession(url) {
  const { browser, close } = await lib.launch();
  try {
    const page = await browser.newPage();
    await page.goto(`${url}plain.html`);
    await sleep(2000);
    return await processCost(browser, WATCH_MS);
  } finally {
    await close();
  }
}

// The visits again are not measured where the engine keeps no service worker.
class SkipVisits extends Error {}

const median = (values) => values.slice().sort((a, b) => a - b)[values.length >> 1];
// The median of `values` with the smallest and the largest, `digits` after the point.
function spread(values, digits, unit = '') {
  const sorted = values.slice().sort((a, b) => a - b);
  const f = (v) => v.toFixed(digits) + unit;
  return `${f(median(sorted))} (${f(sorted[0])} to ${f(sorted[sorted.length - 1])})`;
}

(async () => {
  const { server, served, url } = await lib.serve(webDir, {
    answer: (name) => (name === 'plain.html' ? { status: 200, body: Buffer.from(PLAIN_BLINK) } : null),
  });
  try {
    // Time to the first frame: first visits, nothing cached (the server says no-store) and no
    // service worker yet (a browser context of its own for each).
    const times = [];
    const again = [];
    {
      const { browser, close } = await lib.launch();
      try {
        for (let i = 0; i < LOADS; ++i) {
          const context = await lib.newContext(browser);
          const page = await context.newPage();
          await page.goto(url);
          await waitFor(page, () => Module.stats.firstFrame > 0);
          times.push(await page.evaluate(() => Module.stats.firstFrame));
          await context.close().catch(lib.quietRace);
        }
        // Visits again, in one context: the service worker and the browser's caches at work.
        if (lib.lacks('serviceWorker')) throw new SkipVisits();
        const visits = await lib.newContext(browser);
        for (let i = 0; i <= LOADS; ++i) {
          const page = await visits.newPage();
          await page.goto(url);
          await waitFor(page, () => Module.stats.firstFrame > 0 && Module.stats.offline);
          if (i) again.push(await page.evaluate(() => Module.stats.firstFrame));
          await page.close();
        }
        await visits.close().catch(lib.quietRace);
      } catch (e) {
        if (!(e instanceof SkipVisits)) throw e;
      } finally {
        await close();
      }
    }
    times.sort((a, b) => a - b);
    again.sort((a, b) => a - b);

    // The page and the plain blink by turns, each in a fresh browser.
    const sessions = [];
    const plains = [];
    for (let i = 0; i < PAIRS; ++i) {
      sessions.push(await pageSession(url, served));
      plains.push(await plainSession(url));
    }

    const files = new Map();
    for (const s of sessions[0].served) if (s.status === 200) files.set(s.name, s.bytes);
    let plain = 0;
    let gzip = 0;
    let brotli = 0;
    const path = require('path');
    console.log('files the page loaded:');
    for (const [name, bytes] of files) {
      const file = path.join(webDir, name);
      const z = zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;
      // What a server that sends the build's precompressed copies sends (the plain file where
      // the build made none).
      const br = fs.existsSync(`${file}.br`) ? fs.statSync(`${file}.br`).size : bytes;
      plain += bytes;
      gzip += z;
      brotli += br;
      console.log(`  ${name.padEnd(22)} ${String(bytes).padStart(8)} bytes, gzip -9 ${String(z).padStart(7)}, ` +
                  `the build's .br ${String(br).padStart(7)}`);
    }
    row('everything the page loads', `${(plain / 1024).toFixed(1)} KiB`, '<= 1 MB');
    row('  compressed with gzip -9', `${(gzip / 1024).toFixed(1)} KiB`, '<= 300 KB');
    row('  as the build compressed it (brotli)', `${(brotli / 1024).toFixed(1)} KiB`);
    row(`first visit to first frame, median of ${LOADS}`, `${times[LOADS >> 1].toFixed(1)} ms`, '<= 300 ms');
    row(`  fastest / slowest`, `${times[0].toFixed(1)} / ${times[LOADS - 1].toFixed(1)} ms`);
    if (again.length) {
      row(`  visits again, median (fastest, slowest)`,
          `${again[LOADS >> 1].toFixed(1)} (${again[0].toFixed(1)}, ${again[LOADS - 1].toFixed(1)}) ms`, '<= 300 ms');
    } else {
      console.log(`  visits again: not measured (${lib.ENGINE}: ${lib.lacks('serviceWorker')})`);
    }
    console.log(`the page's own main thread, its timer and frame callbacks and its blink worker's timer, median of ${PAIRS} (lowest to highest):`);
    if (CHROMIUM) row('  at the prompt: main thread busy', spread(sessions.map((s) => s.prompt.cpu), 3, ' %'));
    row('  at the prompt: page wake-ups per second', spread(sessions.map((s) => s.prompt.wakes), 1));
    row('  at the prompt: blink worker wake-ups/s', spread(sessions.map((s) => s.prompt.blinkWakes), 1));
    if (CHROMIUM) row('  key loop, day blinking: main thread busy', spread(sessions.map((s) => s.loop.cpu), 3, ' %'));
    row('  key loop: page wake-ups per second', spread(sessions.map((s) => s.loop.wakes), 1));
    row('  key loop: blink worker wake-ups/s', spread(sessions.map((s) => s.loop.blinkWakes), 1));
    row('  key loop: the sound output (suspended when silent)', sessions.map((s) => s.audio).join(' '));
    console.log(`processes, CPU of a core and context switches a second, median of ${PAIRS} (lowest to highest):`);
    const figures = [['plain canvas blinking a cursor', plains],
                     ['the page at the prompt (cursor blinking)', sessions.map((s) => s.promptProcesses)],
                     ['the page in the key loop (day blinking)', sessions.map((s) => s.loopProcesses)]];
    for (const kind of CHROMIUM ? ['tree', 'renderer', 'gpu'] : ['tree']) {
      for (const [what, runs] of figures) {
        row(`  ${kind}: ${what}`, `${spread(runs.map((r) => r[kind].cpu), 2, ' %')}, ` +
                                  `${median(runs.map((r) => r[kind].wakes)).toFixed(0)}/s`);
      }
    }
    const ratios = (kind, which) => sessions.map((s, i) => s[which][kind].cpu / plains[i][kind].cpu);
    row('  whole browser: prompt / plain blink, by turns', spread(ratios('tree', 'promptProcesses'), 2, 'x'), '< 1');
    row('  whole browser: key loop / plain blink', spread(ratios('tree', 'loopProcesses'), 2, 'x'));
    if (CHROMIUM) {
      row('  renderer: prompt / plain blink, by turns', spread(ratios('renderer', 'promptProcesses'), 2, 'x'), '< 1');
      row('  renderer: key loop / plain blink, by turns', spread(ratios('renderer', 'loopProcesses'), 2, 'x'));
      row('  GPU process: prompt / plain blink, by turns', spread(ratios('gpu', 'promptProcesses'), 2, 'x'));
    }
  } finally {
    server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
