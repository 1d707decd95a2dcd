'use strict';
// What the program hands to the desktop under Wine: exports with Hebrew names holding spaces land
// in Documents and reach the program that opens them (or the file manager) whole, links reach
// the default browser whole, and a PDF export runs the headless browser with its exact switches.
if (require('./lib/isolate').outside(__filename)) return;
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { Prefix, WinHost, EDGE, user } = require('./lib/wine');

let prefix;
let host;
before(async () => {
  prefix = await Prefix.create();
  host = new WinHost(prefix);
  await host.serve();
  await prefix.waitForCalls('msedge', 1);
});
after(() => prefix && prefix.close());

const DOCS = `C:\\users\\${user}\\Documents\\טיקורה`;
const NAME = 'סיכום כיתה ד 2';

async function exported(p, body) {
  const r = await host.api(p, body);
  assert.equal(r.status, 200, `${p}: ${r.body}`);
  return JSON.parse(r.body);
}

test('a CSV export with a Hebrew name and spaces is written to Documents and opened by its full path', async () => {
  prefix.clearCalls();
  const first = await exported('/api/csv', { name: NAME, text: 'שם,ציון\nנועה,100\n' });
  assert.equal(first.path, `${DOCS}\\${NAME}.csv`);
  assert.equal(fs.readFileSync(prefix.unix(first.path), 'utf8'), '\ufeffשם,ציון\nנועה,100\n');
  const second = await exported('/api/csv', { name: NAME, text: 'x' });
  assert.equal(second.path, `${DOCS}\\${NAME} (2).csv`, 'the first file is left alone');
  assert.deepEqual(await prefix.opened(2), [first.path, second.path].sort());
});

test('the documents folder opens by its path, and a backup file is shown selected in the file manager', async () => {
  prefix.clearCalls();
  const r = await host.api('/api/folder');
  assert.equal(r.status, 200, r.body.toString());
  assert.deepEqual(await prefix.opened(1), [DOCS]);

  const { path } = await exported('/api/backupfile', { name: NAME, data: { v: 1, lists: [] } });
  assert.equal(path, `${DOCS}\\${NAME}.tikora`);
  assert.deepEqual(JSON.parse(fs.readFileSync(prefix.unix(path), 'utf8')), { v: 1, lists: [] });
  const [shown] = await prefix.waitForCalls('explorer', 1);
  assert.deepEqual(shown.args, ['/select,', path]);
  // The switch and the path are two words of the command line, the path quoted for its spaces.
  assert.ok(shown.line.endsWith(` /select, "${path}"`), shown.line);
});

test('a link reaches the default browser whole, and a link that is not https is refused', async () => {
  prefix.clearCalls();
  const url = 'https://example.org/שיעור?כיתה=ד 2&x="y"';
  let r = await host.api('/api/link', { url });
  assert.equal(r.status, 200, r.body.toString());
  assert.deepEqual(await prefix.opened(1), [url]);

  r = await host.api('/api/link', { url: 'file:///C:/windows/system32/calc.exe' });
  assert.equal(r.status, 400);
  assert.equal(prefix.calls('opener').length, 1, 'nothing else was opened');
});

test('a PDF export runs the headless browser with its switches and opens the file it wrote', async () => {
  prefix.clearCalls();
  const { path } = await exported('/api/pdf', { name: NAME, data: { plan: 'שיעור' }, parts: ['a'] });
  assert.equal(path, `${DOCS}\\${NAME}.pdf`);
  const [run] = prefix.calls('msedge');
  assert.equal(run.exe, EDGE.programFilesX86);
  const profile = `C:\\users\\${user}\\AppData\\Local\\ZorvekTikora\\print\\`;
  assert.deepEqual(run.args.slice(0, 4), ['--headless=new', '--disable-gpu', '--no-first-run', '--no-pdf-header-footer']);
  assert.ok(run.args[4].startsWith(`--user-data-dir=${profile}`), run.args[4]);
  assert.deepEqual(run.args.slice(5), ['--run-all-compositor-stages-before-draw', '--virtual-time-budget=8000',
    `--print-to-pdf=${path}.part.pdf`, run.args[8]]);
  assert.match(run.args[8], /^http:\/\/127\.0\.0\.1:47925\/kit\?job=[0-9a-z]+$/);
  assert.equal(run.status, 200, 'the print page was served to the browser');
  assert.equal(fs.readFileSync(prefix.unix(path)).subarray(0, 5).toString(), '%PDF-');
  assert.equal(fs.existsSync(prefix.unix(`${path}.part.pdf`)), false, 'no temporary file left');
  assert.deepEqual(await prefix.opened(1), [path]);
});
