// Screenshots at 1400x900, 1024x768 and 390x844 (with the track coloured by
// speed and a selection, as the README shows them), and at 390 px the map
// above the panel and no text on screen under 10 px tall.
'use strict';
const assert = require('assert');
const {frames} = require('./common');

async function narrow(page) {
  const small = await page.evaluate(() => {
    const out = [];
    for (const t of document.querySelectorAll('svg text')) {
      const b = t.getBoundingClientRect(), s = getComputedStyle(t);
      if (t.textContent.trim() === '' || b.width === 0 || s.visibility === 'hidden' || s.display === 'none') continue;
      if (t.closest('[hidden]')) continue;
      if (b.height < 10) out.push(`"${t.textContent.trim().slice(0, 30)}" ${b.height.toFixed(1)} px`);
    }
    for (const e of document.body.querySelectorAll('*')) {
      if (e.closest('svg') || e.closest('[hidden]') || !e.getClientRects().length) continue;
      const own = [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() !== '');
      if (own && parseFloat(getComputedStyle(e).fontSize) < 10) {
        out.push(`<${e.tagName.toLowerCase()}> "${e.textContent.trim().slice(0, 30)}" ${getComputedStyle(e).fontSize}`);
      }
    }
    return out;
  });
  assert.deepStrictEqual(small, [], 'at 390 px no text under 10 px tall');
  const order = await page.evaluate(() => {
    const m = document.getElementById('map-port').getBoundingClientRect();
    const p = document.querySelector('.brush-area');
    return p ? [m.bottom, p.getBoundingClientRect().top] : null;
  });
  if (order) assert.ok(order[0] <= order[1] + 1, `at 390 px the map stands above the panel: ${order}`);
}

async function shots(page, prefix) {
  if (await page.$('#colour-by')) await page.select('#colour-by', 'speed');
  const area = await page.$('.brush-area');
  for (const [w, h] of [[1400, 900], [1024, 768], [390, 844]]) {
    await page.setViewport({width: w, height: h});
    // The page may lay itself out again a moment after a resize.
    await frames(page);
    await new Promise((done) => setTimeout(done, 800));
    await frames(page);
    if (w === 1400 && area) {
      const b = await area.boundingBox();
      await page.mouse.move(b.x + b.width * 0.4, b.y + b.height / 2);
      await page.mouse.down();
      await page.mouse.move(b.x + b.width * 0.65, b.y + b.height / 2, {steps: 5});
      await page.mouse.up();
    }
    await page.screenshot({path: `${prefix}-${w}x${h}.png`});
    if (w === 390) await narrow(page);
  }
}

module.exports = {shots, narrow};
