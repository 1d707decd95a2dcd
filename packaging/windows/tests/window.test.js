'use strict';
// The program's windows under Wine: the first start opens one Edge application window with the
// exact switches, a second start joins the running instance, and Edge is looked for in its three
// places before the default browser takes over.
if (require('./lib/isolate').outside(__filename)) return;
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const path = require('node:path');
const { Prefix, WinHost, EDGE, build, user, get, portOpen } = require('./lib/wine');

let prefix;
before(async () => { prefix = await Prefix.create(); });
after(() => prefix && prefix.close());

const MAIN = 'http://127.0.0.1:47925/';
const switches = (address) => [
  `--app=${address}`,
  `--user-data-dir=C:\\users\\${user}\\AppData\\Local\\ZorvekTikora\\window`,
  '--no-first-run',
  '--no-default-browser-check',
  '--disable-features=Translate',
  '--autoplay-policy=no-user-gesture-required',
  '--window-size=1400,900',
];
const SWITCHES = switches(MAIN);

test('the first start opens one window with the exact switches; a second start joins it', async () => {
  prefix.placeEdge('programFilesX86');
  prefix.clearCalls();
  const first = new WinHost(prefix);
  await first.serve();
  try {
    const [win] = await prefix.waitForCalls('msedge', 1);
    assert.equal(win.exe, EDGE.programFilesX86);
    assert.deepEqual(win.args, SWITCHES);
    // The window loaded the page from the program that opened it.
    assert.equal(win.status, 200);
    assert.ok(win.bytes > 10000, `the window got a page of ${win.bytes} bytes`);

    // The same version already serves: the second process opens a window there and ends.
    const second = new WinHost(prefix).start();
    assert.equal(await second.ended(), 0);
    const windows = await prefix.waitForCalls('msedge', 2);
    assert.equal(windows.length, 2, 'one window more, no more');
    assert.deepEqual(windows[1].args, SWITCHES);
    assert.equal(windows[1].status, 200);
    assert.equal(first.exitCode, undefined, 'the first instance still runs');
    const page = (await get('/')).body.toString('utf8');
    assert.ok(page.includes(`var TOKEN = "${first.token}";`), 'the port is still the first instance\'s');
    assert.deepEqual(prefix.calls('opener'), [], 'no default browser besides the windows');
  } finally {
    await first.stop();
  }
});

test('Edge is found in each of its places in turn, else the default browser opens the page', async () => {
  const cases = [
    { where: 'programFiles', edge: EDGE.programFiles },
    { where: 'localAppData', edge: EDGE.localAppData },
    { where: null, edge: null },
  ];
  for (const c of cases) {
    prefix.placeEdge(c.where);
    prefix.clearCalls();
    const host = new WinHost(prefix);
    await host.serve();
    try {
      if (c.edge) {
        const [win] = await prefix.waitForCalls('msedge', 1);
        assert.equal(win.exe, c.edge, `Edge under ${c.where}`);
        assert.deepEqual(win.args, SWITCHES);
        assert.deepEqual(prefix.calls('opener'), []);
      } else {
        assert.deepEqual(await prefix.opened(1), [MAIN], 'the default browser gets the address whole');
        assert.deepEqual(prefix.calls('msedge'), []);
      }
    } finally {
      await host.stop();
    }
    assert.equal(await portOpen(), false);
  }
  prefix.placeEdge('programFilesX86');
});

test('a start of another version takes over the port; a port held by another program leaves a free one', async () => {
  prefix.clearCalls();
  const old = new WinHost(prefix);
  await old.serve();
  const next = new WinHost(prefix, path.join(build, 'tikora_other_version.exe'));
  try {
    next.start();
    // The running instance is asked to quit and does; the new one then listens on the port.
    assert.equal(await old.ended(), 0);
    const windows = await prefix.waitForCalls('msedge', 2);
    assert.deepEqual(windows[1].args, SWITCHES);
    const page = (await get('/')).body.toString('utf8');
    assert.match(page, /data-version="1\.0\.1"/);
  } finally {
    await next.stop();
  }

  // Something that is not this program answers on the port.
  const stranger = http.createServer((req, res) => res.end('<html>another program</html>'));
  await new Promise((resolve) => stranger.listen(47925, '127.0.0.1', resolve));
  prefix.clearCalls();
  const host = new WinHost(prefix).start();
  let port;
  try {
    const [win] = await prefix.waitForCalls('msedge', 1);
    const m = /^--app=http:\/\/127\.0\.0\.1:(\d+)\/$/.exec(win.args[0]);
    port = m && Number(m[1]);
    assert.ok(m && m[1] !== '47925', win.args[0]);
    assert.deepEqual(win.args, switches(`http://127.0.0.1:${m[1]}/`));
    assert.equal(win.status, 200, 'the window loaded the page from the free port');
    const page = (await get('/', { port: Number(m[1]) })).body.toString('utf8');
    assert.match(page, /data-app="ZorvekTikora"/);
  } finally {
    if (port) await host.stop(port);
    else host.child.kill('SIGKILL');
    stranger.close();
  }
});
