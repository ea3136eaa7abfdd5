// axe-core (node_modules, pinned in package.json) run in the page, put in
// as a script's text (no request): no serious or critical violation.
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');

const AXE = path.join(__dirname, '..', 'node_modules', 'axe-core', 'axe.min.js');

async function axe(page, what) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) {
    await page.addScriptTag({content: fs.readFileSync(AXE, 'utf8')});
  }
  const found = await page.evaluate(async () => {
    const r = await window.axe.run(document, {resultTypes: ['violations']});
    return r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) =>
      `${v.impact} ${v.id}: ${v.help} (${v.nodes.length}: ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join('; ')})`);
  });
  assert.deepStrictEqual(found, [], `${what}: axe-core finds no serious or critical violation`);
}

module.exports = {axe};
