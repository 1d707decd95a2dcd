'use strict';
// The classroom document under Wine: what the page saves lands in the user's roaming
// configuration folder and comes back whole after the program has ended and started again.
if (require('./lib/isolate').outside(__filename)) return;
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Prefix, WinHost } = require('./lib/wine');

let prefix;
before(async () => { prefix = await Prefix.create(); });
after(() => prefix && prefix.close());

// Hebrew names, a name with spaces and quotes, and a separator that JSON carries escaped.
const DOC = '{"v":1,"lists":[{"id":"l1","name":"כיתה ד׳ 2","kids":[{"id":"k1","name":"נועה \\"הגדולה\\" לוי"}]}],'
  + '"cur":"l1","plans":[],"plan":"","set":{"vol":0.5,"note":"שורה\\u2028חדשה"}}';

test('a saved document is in the configuration folder and is read back after a restart', async () => {
  const first = new WinHost(prefix);
  await first.serve();
  let r;
  try {
    r = await first.api('/api/data', JSON.parse(DOC));
    assert.equal(r.status, 200, r.body.toString());
    assert.deepEqual(JSON.parse(r.body), { ok: true });
  } finally {
    // Ends the way a window's quit does, not by a kill: nothing is flushed on the way out.
    assert.equal(await first.quit(), 0);
  }
  const stored = path.join(prefix.configDir, 'data.json');
  assert.deepEqual(JSON.parse(fs.readFileSync(stored, 'utf8')), JSON.parse(DOC));
  assert.deepEqual(fs.readdirSync(prefix.configDir).filter((n) => n.endsWith('.tmp')), [], 'no temporary file left');
  const backups = fs.readdirSync(path.join(prefix.configDir, 'backups')).filter((n) => n.startsWith('data-'));
  assert.equal(backups.length, 1, `one backup of the day: ${backups}`);

  const second = new WinHost(prefix);
  await second.serve();
  try {
    assert.notEqual(second.token, first.token, 'a new token at every start');
    r = await second.api('/api/state');
    assert.equal(r.status, 200);
    assert.deepEqual(JSON.parse(r.body).data, JSON.parse(DOC));
  } finally {
    await second.stop();
  }
});
