'use strict';
// A service worker planted in the window profile by whatever served the program's address
// before (another user's program holding the port) never runs once the program starts.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const { chromium } = require('playwright-core');
const { withHost, useSite, ACCEPTED } = require('./lib');
const { onPath } = require('./lib/browser');
const paths = require('./lib/paths');

useSite();

// The planted worker answers every page of the address itself.
const PLANTED_PAGE = '<html><body><script>navigator.serviceWorker.register("/sw.js")</script></body></html>';
const PLANTED_WORKER = `self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));
self.addEventListener('fetch', (e) => e.respondWith(new Response('<p id="planted">planted</p>', { headers: { 'Content-Type': 'text/html' } })));
`;

function openProfile(dir) {
  return chromium.launchPersistentContext(dir, {
    executablePath: onPath('chromium'),
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic'],
  });
}

// A window profile in which a server on the program's port registered its worker.
async function plantedProfile(dir) {
  const server = http.createServer((req, res) => {
    const worker = req.url === '/sw.js';
    res.writeHead(200, { 'Content-Type': worker ? 'text/javascript' : 'text/html' });
    res.end(worker ? PLANTED_WORKER : PLANTED_PAGE);
  });
  await new Promise((resolve) => server.listen(paths.hostPort, '127.0.0.1', resolve));
  const ctx = await openProfile(dir);
  try {
    const page = await ctx.newPage();
    await page.goto(`http://127.0.0.1:${paths.hostPort}/`);
    await page.evaluate(() => navigator.serviceWorker.ready);
    // The worker answers the next load: the profile is poisoned.
    await page.reload();
    assert.equal(await page.textContent('#planted'), 'planted');
  } finally {
    await ctx.close();
    await new Promise((resolve) => server.close(resolve));
  }
}

test('a worker planted in the window profile before the start never answers the program\'s pages', async () => {
  const planted = fs.mkdtempSync(path.join(os.tmpdir(), 'tikora-planted-'));
  try {
    await plantedProfile(planted);
    const seed = (home) => fs.cpSync(planted, path.join(home, '.cache', 'ZorvekTikora', 'window'), { recursive: true });
    await withHost({ prefs: ACCEPTED, seed }, async (host) => {
      assert.equal(host.url, `http://127.0.0.1:${paths.hostPort}/`);
      // The host has opened its window: the profile is now as that window found it.
      const ctx = await openProfile(path.join(host.home, '.cache', 'ZorvekTikora', 'window'));
      try {
        const page = await ctx.newPage();
        await page.goto(host.url);
        assert.equal(await page.getAttribute('html', 'data-app'), 'ZorvekTikora');
        assert.equal(await page.locator('#planted').count(), 0);
        assert.deepEqual(await page.evaluate(async () => ({
          controlled: Boolean(navigator.serviceWorker.controller),
          registrations: (await navigator.serviceWorker.getRegistrations()).length,
        })), { controlled: false, registrations: 0 });
      } finally {
        await ctx.close();
      }
    });
  } finally {
    fs.rmSync(planted, { recursive: true, force: true });
  }
});
