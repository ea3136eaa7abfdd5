// The HTML report's load in Debian's chromium, headless, for make bench
// (bench/html_bench.sh): from the navigation's start to the page's idle
// (its script done, then the first idle callback after it), in a fresh
// page each round; the median and the spread of ROUNDS rounds, as JSON.
// Usage: node measure_load.js PAGE [ROUNDS]
'use strict';
const fs = require('fs');
const puppeteer = require('puppeteer-core');

async function main() {
  const [file, rounds = '5'] = process.argv.slice(2);
  const url = 'file://' + fs.realpathSync(file);
  const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu']});
  const times = [];
  let fixes = 0;
  for (let i = 0; i < Number(rounds); ++i) {
    const page = await browser.newPage();
    await page.setViewport({width: 1400, height: 900});
    await page.goto(url, {waitUntil: 'load'});
    await page.waitForSelector('html[data-ready="true"]');
    times.push(await page.evaluate(() => new Promise((idle) =>
      requestIdleCallback(() => idle(performance.now())))));
    // The drawn fixes: the rows of #flp-fixes with a position (the page
    // paints them on a canvas).
    fixes = await page.$eval('#flp-fixes', (e) => {
      const held = JSON.parse(e.textContent), x = held.fields.indexOf('x');
      return held.rows.filter((r) => r[x] !== null).length;
    });
    await page.close();
  }
  await browser.close();
  times.sort((a, b) => a - b);
  const ms = (t) => Math.round(t);
  console.log(JSON.stringify({median_ms: ms(times[Math.floor(times.length / 2)]), min_ms: ms(times[0]),
    max_ms: ms(times[times.length - 1]), drawn: fixes}));
}

main().catch((e) => {
  console.error(`measure_load.js: ${e.message}`);
  process.exit(1);
});
