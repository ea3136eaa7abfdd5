// The map's frame times in Debian's chromium, headless: wheel zoom steps
// and drags of flp-decode --html's page, each timed from the input event
// (its timeStamp) to the end of the next frame (a message posted from
// that frame's requestAnimationFrame runs once the frame is rendered).
// Prints {"zoom": {"median_ms", "p95_ms", "steps"}, "pan": {...}}.
//
// Usage: node measure_frames.js PAGE [STEPS]
'use strict';
const fs = require('fs');
const puppeteer = require('puppeteer-core');

const [page_, steps_ = '40'] = process.argv.slice(2);
const steps = Number(steps_);

// In the page: each wheel, or move with a button down, is timed to the
// end of the next frame.
function installTimer() {
  window.__frames = [];
  const channel = new MessageChannel();
  let pending = null;
  channel.port1.onmessage = () => {
    if (pending === null) return;
    window.__frames.push(performance.now() - pending);
    pending = null;
  };
  const time = (e) => {
    if (pending !== null) return;  // one at a time: the next waits for its frame
    pending = e.timeStamp;
    requestAnimationFrame(() => channel.port2.postMessage(0));
  };
  addEventListener('wheel', time, {capture: true, passive: true});
  addEventListener('pointermove', (e) => { if (e.buttons) time(e); }, {capture: true});
}

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (p) => s[Math.min(s.length - 1, Math.max(0, Math.ceil(p * s.length) - 1))];
  return {median_ms: Number(at(0.5).toFixed(1)), p95_ms: Number(at(0.95).toFixed(1)), steps: s.length};
};

async function sample(page, act) {
  const before = await page.evaluate(() => window.__frames.length);
  await act();
  await page.waitForFunction((n) => window.__frames.length > n, {timeout: 10000}, before);
  // Let the frame settle before the next input.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 20))));
}

async function main() {
  const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu']});
  const page = await browser.newPage();
  await page.setViewport({width: 1400, height: 900});
  await page.goto('file://' + fs.realpathSync(page_), {waitUntil: 'load'});
  await page.waitForSelector('html[data-ready="true"]', {timeout: 60000});
  await page.evaluate(installTimer);
  const b = await (await page.$('#map-port')).boundingBox();
  const x = b.x + b.width / 2, y = b.y + b.height / 2;
  await page.mouse.move(x, y);
  // Zoom in and back out, a step at a time, about the middle of the map.
  for (let i = 0; i < steps; ++i) {
    const deltaY = i < steps / 2 ? -120 : 120;
    await sample(page, () => page.mouse.wheel({deltaY}));
  }
  const zoom = await page.evaluate(() => window.__frames.splice(0));
  // Drags: a button held, moved to and fro.
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 0; i < steps; ++i) {
    const dx = (i % 20 < 10 ? 1 : -1) * 9;
    await sample(page, () => page.mouse.move(x + dx * ((i % 10) + 1), y + dx));
  }
  await page.mouse.up();
  const pan = await page.evaluate(() => window.__frames.splice(0));
  await browser.close();
  console.log(JSON.stringify({zoom: stats(zoom), pan: stats(pan)}));
}

main().catch((e) => {
  console.error(`FAILED: ${e.message}`);
  process.exit(1);
});
