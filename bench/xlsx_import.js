#!/usr/bin/env node
'use strict';
// The page's spreadsheet import against SheetJS, in one headless Chromium, on one workbook of
// 10,000 pupils in five columns made by LibreOffice: ours reads the first sheet and finds the
// names (readXlsx, Core.analyze, Core.namesFrom); SheetJS reads the workbook and turns its
// first sheet into rows. Prints the median and best of each and their ratio, our figure for the
// same pupils saved by LibreOffice as OpenDocument (.ods), then how long our reader takes to
// refuse each hostile file of the browser tests (a bomb, a truncated archive, ...).
//
//   node bench/xlsx_import.js [rows] [runs]
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { libreoffice, bigCsv, makeFixtures } = require('../e2e/fixtures/sheets');

const ROOT = path.join(__dirname, '..');
const ROWS = Number(process.argv[2]) || 10000;
const RUNS = Number(process.argv[3]) || 9;

function stats(ms) {
  const s = [...ms].sort((a, b) => a - b);
  return { median: s[Math.floor(s.length / 2)], best: s[0] };
}

const HOSTILE = ['not-a-zip.xlsx', 'tiny.xlsx', 'truncated.xlsx', 'bad-directory.xlsx', 'no-sheet.xlsx',
  'bomb.xlsx', 'bomb-small-size.xlsx', 'doctype.xlsx', 'broken-xml.xlsx', 'bzip2.xlsx',
  'run-without-equals.xlsx', 'long-run-without-equals.xlsx', 'deep.xlsx',
  'bomb.ods', 'doctype.ods', 'broken-xml.ods', 'repeat-bomb.ods', 'deep.ods'];

// The time from a hostile file's bytes to the reader's refusal; a teacher waits for this.
async function hostileFiles(page, dir) {
  const files = makeFixtures(dir, { office: false });
  console.log('hostile files, time to refuse (median of 5):');
  for (const name of HOSTILE) {
    const b64 = fs.readFileSync(files[name]).toString('base64');
    const r = await page.evaluate(async (data) => {
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0)).buffer;
      const t = [];
      let error = '';
      for (let i = 0; i < 5; i++) {
        const t0 = performance.now();
        try { await Ours.readXlsx(bytes.slice(0)); error = '(read without error)'; } catch (e) { error = String(e && e.message || e); }
        t.push(performance.now() - t0);
      }
      return { t, error };
    }, b64);
    console.log(`  ${name.padEnd(29)} median ${stats(r.t).median.toFixed(1)} ms  [${r.error.slice(0, 60)}]`);
  }
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tikora-bench-'));
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium' });
  try {
    libreoffice(dir, { pupils: bigCsv(ROWS) });
    libreoffice(dir, { pupils: bigCsv(ROWS) }, { to: 'ods' });
    const file = fs.readFileSync(path.join(dir, 'pupils.xlsx'));
    const odsFile = fs.readFileSync(path.join(dir, 'pupils.ods'));
    const page = await browser.newPage();
    await page.setContent('<!doctype html><title>bench</title>');
    await page.addScriptTag({ content: fs.readFileSync(path.join(ROOT, 'web/core.js'), 'utf8') });
    await page.addScriptTag({ path: path.join(ROOT, 'node_modules/xlsx/dist/xlsx.full.min.js') });
    await page.addScriptTag({ content: fs.readFileSync(path.join(ROOT, 'web/xlsx.js'), 'utf8') });
    await page.addScriptTag({ content: 'window.Ours = { readXlsx: Xlsx.read };' });
    await page.evaluate(([b64, odsB64]) => {
      const bytes = (s) => Uint8Array.from(atob(s), (c) => c.charCodeAt(0)).buffer;
      window.FILE = bytes(b64);
      window.ODS = bytes(odsB64);
    }, [file.toString('base64'), odsFile.toString('base64')]);
    const result = await page.evaluate(async (runs) => {
      const names = async (buf) => {
        const rows = await Ours.readXlsx(buf.slice(0));
        const a = Core.analyze(rows);
        return Core.namesFrom(a.rows, { head: a.head, col: a.col, col2: a.col2 }).length + ':' + a.rows.length;
      };
      const ours = () => names(FILE);
      const oursOds = () => names(ODS);
      const theirs = async () => {
        const wb = XLSX.read(new Uint8Array(FILE.slice(0)), { type: 'array' });
        return String(XLSX.utils.sheet_to_json(wb.Sheets[wb.SheetNames[0]], { header: 1 }).length);
      };
      const t = { ours: [], sheetjs: [], ods: [] };
      const out = {};
      // Warm each up once, then alternate so that none profits from the order.
      out.ours = await ours();
      out.sheetjs = await theirs();
      out.ods = await oursOds();
      for (let i = 0; i < runs; i++) {
        for (const [k, fn] of [['ours', ours], ['sheetjs', theirs], ['ods', oursOds]]) {
          const t0 = performance.now();
          await fn();
          t[k].push(performance.now() - t0);
        }
      }
      return { t, out };
    }, RUNS);
    const o = stats(result.t.ours);
    const s = stats(result.t.sheetjs);
    console.log(`workbook: ${ROWS} rows x 5 columns, ${file.length} bytes (LibreOffice, shared strings)`);
    console.log(`ours    (read + analyze + names): median ${o.median.toFixed(1)} ms, best ${o.best.toFixed(1)} ms  [names:rows ${result.out.ours}]`);
    console.log(`SheetJS (read + sheet_to_json):   median ${s.median.toFixed(1)} ms, best ${s.best.toFixed(1)} ms  [rows ${result.out.sheetjs}]`);
    console.log(`ratio ours/SheetJS (median): ${(o.median / s.median).toFixed(2)}`);
    const d = stats(result.t.ods);
    console.log(`ours, the same as .ods (${odsFile.length} bytes): median ${d.median.toFixed(1)} ms, best ${d.best.toFixed(1)} ms  [names:rows ${result.out.ods}]`);
    await hostileFiles(page, path.join(dir, 'hostile'));
  } finally {
    await browser.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
