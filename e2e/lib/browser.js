'use strict';
// Debian's Chromium driven by Playwright: one browser per test file, a fresh context and page
// per test, and on failure a screenshot and the page's console kept under test-results/.
const fs = require('node:fs');
const path = require('node:path');
const { after } = require('node:test');
const { chromium } = require('playwright-core');
const paths = require('./paths');

let browser = null;
// Under the test runner the browser lives as long as the file's tests; a script closes it.
if (process.env.NODE_TEST_CONTEXT) {
  after(async () => {
    if (browser) await browser.close();
    browser = null;
  });
}

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const file = path.join(dir || '.', name);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return file;
    } catch { /* next */ }
  }
  throw new Error(`${name} is not on PATH`);
}

async function getBrowser() {
  if (!browser) {
    browser = await chromium.launch({
      executablePath: onPath('chromium'),
      // The machine has no internet: keep Chromium from trying to reach it.
      args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic'],
    });
  }
  return browser;
}

function fileName(t) {
  const file = path.basename(process.argv[1] || 'e2e', '.test.js');
  return `${file}--${t.name}`.replace(/[^\p{L}\p{N}._-]+/gu, '_').slice(0, 120);
}

// Runs fn(page, log) on a fresh page. Uncaught page errors fail the test; a failing test leaves
// <file>--<test>.png and .console.txt in test-results/e2e. `context` takes Playwright context
// options (viewport, reducedMotion, ...).
async function withPage(t, fn, context = {}) {
  const b = await getBrowser();
  const ctx = await b.newContext({ locale: 'he-IL', viewport: { width: 1280, height: 800 }, ...context });
  const page = await ctx.newPage();
  const log = [];
  const errors = [];
  page.on('console', (m) => log.push(`[${m.type()}] ${m.text()}`));
  page.on('pageerror', (e) => {
    errors.push(e);
    log.push(`[pageerror] ${e.stack || e.message}`);
  });
  page.on('requestfailed', (r) => log.push(`[requestfailed] ${r.method()} ${r.url()} ${r.failure() && r.failure().errorText}`));
  try {
    await fn(page, log);
    if (errors.length) throw new Error(`uncaught error in the page: ${errors[0].message}`);
  } catch (e) {
    fs.mkdirSync(paths.results, { recursive: true });
    const base = path.join(paths.results, fileName(t));
    await page.screenshot({ path: `${base}.png`, fullPage: true }).catch(() => {});
    fs.writeFileSync(`${base}.console.txt`, `${log.join('\n')}\n\n${e.stack || e}\n`);
    throw e;
  } finally {
    await ctx.close();
  }
}

module.exports = { withPage, getBrowser, onPath };
