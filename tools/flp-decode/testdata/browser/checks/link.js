// The link to the view: #view=TX,TY,K&sel=C0,C1&series=NAME&colour=NAME in
// the URL's fragment (parts absent when default), kept as the view
// changes; a page opened with it, or told it on hashchange, shows that
// state again.
'use strict';
const assert = require('assert');
const {viewOf, linkParts, settledHash, selectionSummary, selectedColumns, drag, frames} = require('./common');

async function state(page) {
  return {
    view: await viewOf(page),
    selection: await page.$eval('#selection', (e) => (e.hidden ? null : true)) &&
      await selectionSummary(page),
    series: await page.$eval('#series', (e) => e.value),
    drawnSeries: await page.$eval('#panel-series', (e) => e.getAttribute('data-series')).catch(() => null),
    colour: await page.$eval('#colour-by', (e) => e.value),
  };
}
function sameView(a, b, what) {
  assert.ok(Math.abs(a.k - b.k) <= 1e-3 * b.k && Math.abs(a.tx - b.tx) <= 0.5 && Math.abs(a.ty - b.ty) <= 0.5,
    `${what}: the view ${JSON.stringify(a)} is ${JSON.stringify(b)}`);
}

async function roundTrip(page, ctx, url) {
  await page.goto(url, {waitUntil: 'load'});
  await page.waitForSelector('html[data-ready="true"]', {timeout: 10000});
  const fresh = await settledHash(page);
  assert.ok(fresh === '' || fresh === '#', `a page opened without a link has none: "${fresh}"`);
  // A view, a selection, a series and a colour.
  await page.click('#zoom-in');
  await page.click('#zoom-in');
  const port = await (await page.$('#map-port')).boundingBox();
  await drag(page, port.x + port.width / 2, port.y + port.height / 2, port.x + port.width / 2 - 30,
    port.y + port.height / 2 + 20);
  const area = await page.$('.brush-area');
  if (area) {
    const b = await area.boundingBox();
    await drag(page, b.x + b.width * 0.2, b.y + b.height / 2, b.x + b.width * 0.45, b.y + b.height / 2);
  }
  await page.select('#series', 'altitude');
  await page.select('#colour-by', 'speed');
  await frames(page);
  const before = await state(page);
  const parts = await linkParts(page);
  assert.ok(parts.view, `the link holds the view: ${JSON.stringify(parts)}`);
  sameView(Object.fromEntries(['tx', 'ty', 'k'].map((n, i) => [n, Number(parts.view.split(',')[i])])),
    before.view, 'the link\'s view is the page\'s');
  assert.strictEqual(parts.series, 'altitude', 'the link holds the series');
  assert.strictEqual(parts.colour, 'speed', 'the link holds the colour');
  if (area) {
    assert.match(parts.sel || '', /^[0-9]+,[0-9]+$/, 'the link holds the selection');
    assert.deepStrictEqual(parts.sel.split(',').map(Number), await selectedColumns(page),
      'the link\'s selection is the panel\'s');
  }
  const link = await page.evaluate(() => location.href);
  // Opened again with it, in a page of its own.
  const again = await ctx.openPage({url: link, viewport: page.viewport()});
  await frames(again);
  const after = await state(again);
  sameView(after.view, before.view, 'the link opened');
  assert.deepStrictEqual({...after, view: null}, {...before, view: null}, 'the link opened: the same selection, series, colour');
  assert.strictEqual(after.drawnSeries, 'altitude', 'the link opened: the series drawn');
  await again.close();
  // Told another link: the defaults, on hashchange.
  await page.evaluate(() => { location.hash = '#view=0,0,1'; });
  await page.waitForFunction(() => document.getElementById('map-view').getAttribute('transform') ===
    'translate(0 0) scale(1)', {timeout: 3000});
  const told = await state(page);
  assert.strictEqual(told.selection, null, 'a link without sel: no selection');
  assert.strictEqual(told.series, 'accuracy', 'a link without series: accuracy');
  assert.strictEqual(told.colour, 'none', 'a link without colour: none');
  // A link past the panel's ends, either way round, and names the page
  // has not: the whole panel selected (its last column, not one past it),
  // the series and the colouring left at their defaults.
  if (area) {
    await page.evaluate(() => { location.hash = '#sel=999999,-5&series=bogus&colour=constructor'; });
    await page.waitForFunction(() => !document.getElementById('selection').hidden, {timeout: 3000});
    const layout = JSON.parse(await page.$eval('#flp-layout', (e) => e.textContent));
    assert.deepStrictEqual(await selectedColumns(page), [0, Math.floor(layout.panel.width) - 1],
      'a link past the panel\'s ends selects from its first column to its last');
    const whole = await selectionSummary(page);
    assert.strictEqual(Number(whole.fixes), layout.fixes, 'the whole panel: every fix on the track');
    assert.strictEqual(await page.$eval('#series', (e) => e.value), 'accuracy', 'a series the page has not: accuracy');
    assert.strictEqual(await page.$eval('#colour-by', (e) => e.value), 'none', 'a colouring the page has not: none');
  }
  // Back to the page as it opens.
  await page.goto(url, {waitUntil: 'load'});
  await page.waitForSelector('html[data-ready="true"]', {timeout: 10000});
}

module.exports = {roundTrip};
