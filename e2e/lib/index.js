'use strict';
// What a browser test file needs: the program, the local site, a fresh page per test.
const { before, after } = require('node:test');
const { startHost, until, sleep } = require('./host');
const { TestSite } = require('./site');
const { withPage } = require('./browser');
const { shown, toastState } = require('./page');
const { axe } = require('./axe');

// The local site, started before the file's tests and stopped after them.
function useSite() {
  const site = new TestSite();
  before(() => site.start());
  after(() => site.stop());
  return site;
}

// Preferences of a user who has accepted the terms, for tests that are not about them.
const ACCEPTED = { accepted: true };

// Opens the main page and waits until the host has answered its state request.
async function openMain(page, host) {
  await Promise.all([
    page.waitForResponse((r) => new URL(r.url()).pathname === '/api/state'),
    page.goto(host.url),
  ]);
}

// Runs fn(host) against a program of its own, quit afterwards. Only for files that keep no
// program of their own running meanwhile: the second would join the first.
async function withHost(opts, fn) {
  const host = await startHost(opts);
  try {
    return await fn(host);
  } finally {
    await host.quit();
  }
}

module.exports = { startHost, withHost, withPage, useSite, openMain, until, sleep, shown, toastState, axe, ACCEPTED };
