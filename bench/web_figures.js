// Figures of the web page in headless Chromium, beside their goals: what the page loads (plain and
// gzip-compressed), the time from navigation to the first frame on the canvas, and what the page
// costs while the program waits for a key.
//   node bench/web_figures.js <build-web/web>   (bench/web_figures.sh runs it)
'use strict';

const zlib = require('zlib');
const lib = require('../tests/web/lib');

const webDir = process.argv[2];
const LOADS = 15;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function row(what, value, goal) {
  console.log(`${what.padEnd(44)} ${String(value).padStart(12)}   ${goal ? 'goal ' + goal : ''}`);
}

async function waitFor(page, test, ms = 10000) {
  for (const until = Date.now() + ms; Date.now() < until; await sleep(20)) if (await page.evaluate(test)) return;
  throw new Error(`timed out: ${test}`);
}

// Main-thread busy time (Chromium's TaskDuration) and wake-ups over `ms` of waiting.
async function idleCost(page, cdp, ms) {
  await page.evaluate(() => { window.__wakes = 0; });
  const before = (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  await sleep(ms);
  const after = (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const wakes = await page.evaluate(() => window.__wakes);
  return { cpu: (after - before) / (ms / 1000) * 100, wakes: wakes / (ms / 1000) };
}

function countWakes() {
  window.__wakes = 0;
  const st = window.setTimeout.bind(window);
  window.setTimeout = (f, ms, ...a) => st((...b) => { ++window.__wakes; f(...b); }, ms, ...a);
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (f) => raf((t) => { ++window.__wakes; f(t); });
}

(async () => {
  const { server, served, url } = await lib.serve(webDir);
  const { browser, close } = await lib.launch();
  try {
    // Time to the first frame: fresh loads, nothing cached (the server says no-store).
    const times = [];
    for (let i = 0; i < LOADS; ++i) {
      const page = await browser.newPage();
      await page.goto(url);
      await waitFor(page, () => Module.stats.firstFrame > 0);
      times.push(await page.evaluate(() => Module.stats.firstFrame));
      await page.close();
    }
    times.sort((a, b) => a - b);

    // One whole session for the bytes and the waiting figures.
    served.length = 0;
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(countWakes);
    const cdp = await page.target().createCDPSession();
    await cdp.send('Performance.enable');
    await page.goto(url);
    await waitFor(page, () => Module.stats.firstFrame > 0);
    await sleep(3000);  // the start-up pause and the cascade
    const prompt = await idleCost(page, cdp, 10000);
    for (const line of ['1', '14', '1990']) {
      await page.keyboard.type(line);
      await page.keyboard.press('Enter');
    }
    await sleep(3000);  // the sweep and the month window
    const loop = await idleCost(page, cdp, 10000);
    await page.close();

    const files = new Map();
    for (const s of served) if (s.status === 200) files.set(s.name, s.bytes);
    let plain = 0;
    let gzip = 0;
    const fs = require('fs');
    const path = require('path');
    console.log('files the page loaded:');
    for (const [name, bytes] of files) {
      const z = zlib.gzipSync(fs.readFileSync(path.join(webDir, name)), { level: 9 }).length;
      plain += bytes;
      gzip += z;
      console.log(`  ${name.padEnd(22)} ${String(bytes).padStart(8)} bytes, gzip -9 ${String(z).padStart(7)}`);
    }
    row('everything the page loads', `${(plain / 1024).toFixed(1)} KiB`, '<= 1 MB');
    row('  compressed with gzip -9', `${(gzip / 1024).toFixed(1)} KiB`, '<= 300 KB');
    row(`navigation to first frame, median of ${LOADS}`, `${times[LOADS >> 1].toFixed(1)} ms`, '<= 300 ms');
    row(`  fastest / slowest`, `${times[0].toFixed(1)} / ${times[LOADS - 1].toFixed(1)} ms`);
    row('at the prompt: main thread busy', `${prompt.cpu.toFixed(3)} %`);
    row('at the prompt: timer wake-ups per second', prompt.wakes.toFixed(1));
    row('key loop, day blinking: main thread busy', `${loop.cpu.toFixed(3)} %`);
    row('key loop: timer wake-ups per second', loop.wakes.toFixed(1));
  } finally {
    await close();
    server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
