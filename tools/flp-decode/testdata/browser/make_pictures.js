// The README's pictures of the page (docs/html-report-*.png), made in
// Debian's chromium, headless, as a user meets the page: a long drive
// coloured by speed with the altitude over time in the panel and a window
// of it selected, a fix pointed at; the same at a phone's width.
// Usage: node make_pictures.js PAGE OUT_PREFIX   (writes OUT_PREFIX-wide.png, OUT_PREFIX-phone.png)
// The README's: make_drive.py 3000 day.records; flp-decode --html day.html day.records;
// node make_pictures.js day.html docs/html-report
'use strict';
const fs = require('fs');
const puppeteer = require('puppeteer-core');

async function main() {
  const [page_, out] = process.argv.slice(2);
  const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu']});
  for (const [name, w, h] of [['wide', 1400, 900], ['phone', 390, 844]]) {
    const page = await browser.newPage();
    await page.setViewport({width: w, height: h});
    await page.goto('file://' + fs.realpathSync(page_), {waitUntil: 'load'});
    await page.waitForSelector('html[data-ready="true"]');
    await page.select('#colour-by', 'speed');
    await page.select('#series', 'altitude');
    const area = await (await page.$('.brush-area')).boundingBox();
    const y = area.y + area.height / 2;
    await page.mouse.move(area.x + area.width * 0.55, y);
    await page.mouse.down();
    await page.mouse.move(area.x + area.width * 0.7, y, {steps: 8});
    await page.mouse.up();
    await page.click('#zoom-selection');
    // A drawn fix pointed at: the one nearest the map's middle, its screen
    // point from its map pixel and #map-view's pan and zoom.
    const at = await page.evaluate(() => {
      const data = JSON.parse(document.getElementById('flp-fixes').textContent);
      const X = data.fields.indexOf('x'), Y = data.fields.indexOf('y');
      // The port's own box, from its viewBox (its client rect grows with what it holds).
      const port = document.getElementById('map-port');
      const [vx, vy, vw, vh] = port.getAttribute('viewBox').split(' ').map(Number);
      const t = document.getElementById('map-view').getAttribute('transform').match(/-?[0-9.]+(e[-+]?[0-9]+)?/g).map(Number);
      const m = port.getScreenCTM();
      const mid = {x: m.a * (vx + vw / 2) + m.e, y: m.d * (vy + vh / 2) + m.f};
      let best = mid, bestD = Infinity;
      for (const r of data.rows) {
        if (r[X] === null) continue;
        const ux = t[0] + t[2] * r[X], uy = t[1] + t[2] * r[Y];
        const p = {x: m.a * ux + m.e, y: m.d * uy + m.f};
        const d = (p.x - mid.x) ** 2 + (p.y - mid.y) ** 2;
        if (d < bestD) best = p, bestD = d;
      }
      return {x: Math.round(best.x), y: Math.round(best.y)};
    });
    await page.mouse.move(at.x, at.y);
    await page.mouse.move(at.x + 1, at.y);
    await new Promise((done) => setTimeout(done, 400));
    await page.screenshot({path: `${out}-${name}.png`});
    await page.close();
  }
  await browser.close();
}

main().catch((e) => {
  console.error(`make_pictures.js: ${e.message}`);
  process.exit(1);
});
