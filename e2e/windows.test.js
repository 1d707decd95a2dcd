'use strict';
// Several windows on one document: windows of one profile hear each other's saves, windows of
// two profiles are kept apart by the host's revision test, and a window outlives its host.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { withHost, withPage, useSite, openMain, ACCEPTED, until, toastState } = require('./lib');
const { storedWhen } = require('./fixtures/queue-page');

const CHANGED = 'המידע השתנה בחלון אחר. השינוי שלכם נוסף ונשמר.';
const BACK = 'התוכנה הופעלה מחדש. השינויים שלכם נשמרו.';

useSite();

const withStage = (fn) => (t) => withHost({ prefs: ACCEPTED }, (host) => withPage(t, (page) => fn(page, host)));

// Makes a list through the name dialog of the queue mode; it is saved at once.
async function newList(page, name, names) {
  await page.click('nav.modes [data-m="queue"]');
  await page.click('#lNew');
  await page.locator('#nameDlg').waitFor({ state: 'visible' });
  await page.fill('#ndName', name);
  await page.fill('#ndText', names.join('\n'));
  await page.click('#ndSave');
  await page.locator('#nameDlg').waitFor({ state: 'hidden' });
}

// Turns the sounds off in the settings dialog.
async function soundOff(page) {
  await page.click('#setBtn');
  await page.uncheck('#sSound');
  await page.keyboard.press('Escape');
}

const listNames = (page) => page.evaluate(() => [...document.getElementById('lSel').options].map((o) => o.textContent));
const hasList = (d, name) => d.lists.some((l) => l.name === name);

test('one profile: a list made in one window survives a setting changed in the other and shows there at once', withStage(async (a, host) => {
  await openMain(a, host);
  const b = await a.context().newPage();
  await openMain(b, host);
  await newList(a, 'כיתה ח׳', ['דנה', 'יואב']);
  await until(async () => (await listNames(b)).includes('כיתה ח׳ (2)'), 'the list to show in the other window', 2000);
  await soundOff(b);
  const d = await storedWhen(host, (x) => x.set.sound === false);
  assert.ok(hasList(d, 'כיתה ח׳'), 'the list is still stored');
  // The first window took the setting in turn, and a later edit of it keeps both.
  await until(() => a.evaluate(() => !document.getElementById('sSound').checked), 'the setting to reach the first window', 2000);
  await a.click('nav.modes [data-m="timer"]');
  await a.fill('#tTitle', 'מבחן');
  const e = await storedWhen(host, (x) => x.set.lastTitle === 'מבחן');
  assert.equal(e.set.sound, false);
  assert.ok(hasList(e, 'כיתה ח׳'));
}));

test('two profiles: the window that saves over a newer document is told, and its change is added to it', withStage(async (a, host) => {
  await openMain(a, host);
  await withPage({ name: 'second profile' }, async (b) => {
    await openMain(b, host);
    await newList(a, 'כיתה ט׳', ['רון']);
    await storedWhen(host, (x) => hasList(x, 'כיתה ט׳'));
    // The second window still holds the document without the list.
    await soundOff(b);
    const d = await storedWhen(host, (x) => x.set.sound === false);
    assert.ok(hasList(d, 'כיתה ט׳'), 'the list made in the other profile is kept');
    await until(async () => (await toastState(b)).text === CHANGED, 'the second window to be told');
    assert.ok((await listNames(b)).includes('כיתה ט׳ (1)'), 'the second window now shows the list');
  });
}));

// Ends the host at once, as a crash would, and starts a new one on the same home and port.
async function restart(host) {
  const windows = host.calls('chromium').length;
  host.child.kill('SIGKILL');
  await host.exited;
  host.start();
  await until(() => host.calls('chromium').length > windows, 'the new host to open its window');
  const m = /var TOKEN = "([0-9a-f]{48})";/.exec(await (await fetch(host.url)).text());
  assert.ok(m && m[1] !== host.token, 'the new host has a token of its own');
  host.token = m[1];
}

test('a window outlives its host: an edit while it is gone and one after a new one started both reach the disk', withStage(async (page, host) => {
  await openMain(page, host);
  const killedAt = Date.now();
  host.child.kill('SIGKILL');
  await host.exited;
  // Made while no host answers: the save fails and is kept.
  await page.fill('#tTitle', 'בזמן שאין');
  await until(async () => (await toastState(page)).bad, 'the failed save to be shown');
  const windows = host.calls('chromium').length;
  host.start();
  await until(() => host.calls('chromium').length > windows, 'the new host to open its window');
  await storedWhen(host, (x) => x.set.lastTitle === 'בזמן שאין');
  const back = Date.now();
  assert.ok(back - killedAt < 15000, `the edit made meanwhile was stored ${back - killedAt} ms after the kill`);
  await until(async () => (await toastState(page)).text === BACK, 'the toast to say the program started anew');
  host.token = /var TOKEN = "([0-9a-f]{48})";/.exec(await (await fetch(host.url)).text())[1];
}));

test('a window on a host started anew stores its next edit within seconds', withStage(async (page, host) => {
  await openMain(page, host);
  await restart(host);
  const t0 = Date.now();
  await soundOff(page);
  await storedWhen(host, (x) => x.set.sound === false);
  assert.ok(Date.now() - t0 < 10000);
  await until(async () => (await toastState(page)).text === BACK, 'the toast to say the program started anew');
}));

test('a host started anew that the alive ping met first is still told by the next save', withStage(async (page, host) => {
  await openMain(page, host);
  const windows = host.calls('chromium').length;
  host.child.kill('SIGKILL');
  await host.exited;
  // Long enough for a ping to find no host, so the page reads the new token before any save.
  await page.waitForTimeout(6000);
  host.start();
  await until(() => host.calls('chromium').length > windows, 'the new host to open its window');
  host.token = /var TOKEN = "([0-9a-f]{48})";/.exec(await (await fetch(host.url)).text())[1];
  await page.waitForTimeout(6000);
  await soundOff(page);
  await storedWhen(host, (x) => x.set.sound === false);
  await until(async () => (await toastState(page)).text === BACK, 'the toast to say the program started anew');
}));
