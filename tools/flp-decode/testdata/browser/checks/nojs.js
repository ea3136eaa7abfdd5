// The page with JavaScript off: the summary (as the text summary reads it)
// and the lists are there as HTML, the same items as with it on, beside
// the static map and panel, and a <noscript> says what needs it.
'use strict';
const assert = require('assert');
const {summaryText} = require('./summary');

async function lists(page) {
  return page.$$eval('#findings li, #log-findings li', (all) => all.map((li) => ({
    list: li.parentElement.id, text: li.textContent, classes: [...li.classList].filter((c) =>
      ['off-map', 'whole-record', 'more', 'none'].includes(c)).sort().join(' '),
    input: li.getAttribute('data-input'), record: li.getAttribute('data-record'), index: li.getAttribute('data-index'),
  })));
}

const texts = (p) => p.$$eval('#summary, #findings, #log-findings', (all) => all.map((e) => e.innerText));

// WITH: the lists' items and the texts of the summary and the lists, with JavaScript on.
async function noScript(ctx, withScript) {
  const page = await ctx.openPage({javaScript: false});
  try {
    await summaryText(page, ctx);
    assert.deepStrictEqual(await lists(page), withScript.items, 'the lists without JavaScript are those with it');
    assert.deepStrictEqual(await texts(page), withScript.texts, 'the summary and the lists whole without JavaScript');
    assert.match(await page.$eval('body noscript', (e) => e.textContent), /need JavaScript/);
    const said = await page.$$eval('body noscript', (all) => all.map((e) => e.textContent).join(' '));
    assert.match(said, /pan/i, '<noscript> says what needs JavaScript: pan');
    assert.match(said, /zoom/i, '<noscript> says what needs JavaScript: zoom');
    assert.match(said, /tooltip/i, '<noscript> says what needs JavaScript: tooltips');
    assert.match(said, /select/i, '<noscript> says what needs JavaScript: selection');
    const shown = await page.$$eval('#picture, #summary, #findings', (all) => all.map((e) => {
      const b = e.getBoundingClientRect();
      return `${e.id}:${b.width > 0 && b.height > 0}`;
    }).sort());
    assert.deepStrictEqual(shown, ['findings:true', 'picture:true', 'summary:true'],
      'the static map, the summary and the lists show without JavaScript');
  } finally {
    await page.close();
  }
}

// The page's lists and texts as they are with JavaScript on.
async function withScript(page) {
  return {items: await lists(page), texts: await texts(page)};
}

module.exports = {noScript, withScript};
