// flp-decode --html's page in Debian's chromium, headless, as a user meets
// it: loaded from file:// with every request but the page's own refused
// (and counted). Each behaviour is one check in checks/, run here in
// order, each in a fresh page at 1400x900 (say which with FLP_CHECKS=a,b):
//   summary    #flp-summary is --summary --json, the header's counts, the
//              summary as the text summary reads it      (checks/summary.js)
//   log        the log findings as --log --json           (checks/lists.js)
//   lists      the lists' numbers, an anomaly or gap and a log finding
//              clicked (and Enter), each marking its fix  (checks/lists.js)
//   data       the held fixes as the CSV view, named fixes drawn (checks/data.js)
//   hover      hover on the map and on the panel, both marked (checks/hover.js)
//   zoom       drag, wheel, + and −, all, fit to the bulk and its outliers, the zoomed
//              map's scale and ends (checks/zoom.js)
//   selection  a window's summary, and fit to it          (checks/selection.js)
//   download   a window's CSV and GPX downloaded, or its command run (checks/selection.js)
//   colour     the canvas's pixels against the legend, by each value (checks/colour.js)
//   link       the link's round trip                     (checks/link.js)
//   keys       the keyboard alone, and a visible focus   (checks/keys.js)
//   touch      drag, pinch, tap, a window by touch        (checks/keys.js)
//   axe        axe-core: no serious or critical violation (checks/axe.js)
//   nojs       the page with JavaScript off               (checks/nojs.js)
//   shots      screenshots at 1400x900, 1024x768, 390x844; text at 390 px (checks/shots.js)
// Every check runs though another fails; any console error, uncaught
// exception or request fails the page too (FLP_DEBUG=1: each failure's stack
// and the pages' navigations). check_report.sh makes the inputs.
//
// Usage: node check_report.js PAGE SHOTS_PREFIX FLP_DECODE [ARGS...]
//   ARGS: the options and inputs the page was made with (--log FILE too)
'use strict';
const fs = require('fs');
const puppeteer = require('puppeteer-core');
const {context} = require('./checks/common');
const {summaryJson, counts, summaryText} = require('./checks/summary');
const {clickFinding, checkLogList, listNumbers} = require('./checks/lists');
const {heldAsCsv, namedDrawn} = require('./checks/data');
const {mapHover, panelHover} = require('./checks/hover');
const {panAndZoom, fitBulk, scaleAndEnds, lineBetweenFixes} = require('./checks/zoom');
const {selectWindow, selectAndDownload} = require('./checks/selection');
const {colourBy} = require('./checks/colour');
const {roundTrip} = require('./checks/link');
const {keyboard, touch} = require('./checks/keys');
const {axe} = require('./checks/axe');
const {noScript, withScript: scripted} = require('./checks/nojs');
const {shots} = require('./checks/shots');

const [page_, shotsPrefix, decode, ...args] = process.argv.slice(2);
const problems = [];
const notes = [];

// No network address where a page loads from: src, href, url(), import, fetch.
// The one address allowed is the GPX namespace's name, which the selection's
// GPX must hold as flp-decode writes it (xmlns="http://www.topografix.com/GPX/1/1"
// or 1/0): an XML name, never loaded.
function checkOffline(html) {
  const bad = html.replace(/xmlns="http:\/\/www\.topografix\.com\/GPX\/1\/[01]"/g, 'xmlns=""').match(/https?:|(src|href|action)\s*=\s*["']?\/\/|url\(\s*["']?\/\/|import\s*\(|\bfetch\s*\(/i);
  if (bad) problems.push(`a network address or request in the page: ${bad[0]}`);
}

// The steps, in order: a name and what it does with its page.
function steps(ctx) {
  let withScript = null;
  return [
    ['summary', async (page) => {
      const summary = await summaryJson(page, ctx);
      await counts(page, ctx);
      await summaryText(page, ctx);
      notes.push(`${summary.all.fixes} fixes`);
    }],
    ['log', async (page) => { if (args.includes('--log')) await checkLogList(page, ctx); }],
    ['lists', async (page) => {
      await listNumbers(page);
      withScript = await scripted(page);
      const summary = JSON.parse(await page.$eval('#flp-summary', (e) => e.textContent));
      const anomaly = await clickFinding(page, ctx, '#findings', summary);
      const logged = await clickFinding(page, ctx, '#log-findings', null);
      notes.push(`anomaly clicked: ${anomaly}, log finding clicked: ${logged}`);
    }],
    ['data', async (page) => {
      await heldAsCsv(page, ctx);
      await namedDrawn(page, ctx);
    }],
    ['hover', async (page) => {
      let hovered = await mapHover(page, ctx);
      await page.setViewport({width: 700, height: 420});  // the fixes near the window's foot
      hovered += await mapHover(page, ctx);
      await page.setViewport({width: 1400, height: 900});
      const columns = await panelHover(page, ctx);
      notes.push(`${hovered} tooltips as the CSV view, ${columns} panel columns hovered`);
    }],
    ['zoom', async (page) => {
      await panAndZoom(page);
      await fitBulk(page);
      await scaleAndEnds(page);
      await lineBetweenFixes(page);
    }],
    ['selection', async (page) => { await selectWindow(page, ctx); }],
    ['download', async (page) => { await selectAndDownload(page, ctx); }],
    ['colour', async (page) => { notes.push(`${await colourBy(page)} pixels as the legend`); }],
    ['link', async (page) => { await roundTrip(page, ctx, ctx.url); }],
    ['keys', async (page) => { notes.push(`${await keyboard(page)} focus rings`); }],
    ['touch', async () => { await touch(ctx); }],
    ['axe', async (page) => {
      await axe(page, 'the page as it opens');
      const area = await page.$('.brush-area');
      if (area) {
        const b = await area.boundingBox();
        await page.mouse.move(b.x + b.width * 0.3, b.y + b.height / 2);
        await page.mouse.down();
        await page.mouse.move(b.x + b.width * 0.6, b.y + b.height / 2, {steps: 5});
        await page.mouse.up();
        await axe(page, 'with a selection');
      }
      await page.setViewport({width: 390, height: 844});
      await axe(page, 'at 390 px');
    }],
    ['nojs', async (page) => {
      if (withScript === null) withScript = await scripted(page);
      await noScript(ctx, withScript);
    }],
    ['shots', async (page) => { await shots(page, shotsPrefix); }],
  ];
}

async function main() {
  const html = fs.readFileSync(page_, 'utf8');
  checkOffline(html);
  const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu']});
  const url = 'file://' + fs.realpathSync(page_);
  const ctx = Object.assign(context(decode, args), {url, browser});
  let step = '';
  // A fresh page: the page's own file and nothing else, every error counted.
  ctx.openPage = async ({url: at = url, viewport = {width: 1400, height: 900}, javaScript = true} = {}) => {
    const page = await browser.newPage();
    await page.setRequestInterception(true);
    page.on('request', (r) => {
      if (r.url().split('#')[0] === url) return r.continue();
      problems.push(`${step}: a request: ${r.url()}`);
      return r.abort();
    });
    page.on('requestfailed', (r) => problems.push(`${step}: a failed request: ${r.url()}`));
    page.on('console', (m) => { if (m.type() === 'error') problems.push(`${step}: console: ${m.text()}`); });
    page.on('pageerror', (e) => problems.push(`${step}: uncaught: ${e.message}`));
    if (process.env.FLP_DEBUG) page.on('framenavigated', (f) => console.error(`${step}: navigated to ${f.url()}`));
    await page.setJavaScriptEnabled(javaScript);
    await page.setViewport(viewport);
    await page.goto(at, {waitUntil: 'load'});
    if (javaScript) await page.waitForSelector('html[data-ready="true"]', {timeout: 20000});
    return page;
  };
  const only = process.env.FLP_CHECKS ? process.env.FLP_CHECKS.split(',') : null;
  const passed = [], failed = [];
  for (const [name, check] of steps(ctx)) {
    if (only && !only.includes(name)) continue;
    step = name;
    let page = null;
    try {
      page = await ctx.openPage();
      await check(page);
      passed.push(name);
    } catch (e) {
      failed.push(name);
      console.error(`FAILED: ${name}: ${e.message.split('\n').slice(0, 12).join('\n')}`);
      if (process.env.FLP_DEBUG) console.error(e.stack);
    } finally {
      if (page) await page.close().catch(() => {});
    }
  }
  await browser.close();
  console.log(`${page_}: ${(html.length / 1e6).toFixed(2)} MB; ${notes.join('; ')}`);
  console.log(`checks passed: ${passed.join(' ') || 'none'}${failed.length ? `; failed: ${failed.join(' ')}` : ''}`);
  if (problems.length > 0) console.error(`FAILED: ${problems.join('\n')}`);
  if (failed.length > 0 || problems.length > 0) process.exit(1);
}

main().catch((e) => {
  console.error(`FAILED: ${e.message}`);
  process.exit(1);
});
