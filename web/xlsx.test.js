'use strict';
// The page's spreadsheet reader under node (which has the same decompression stream): the
// workbooks of our own writer, hostile files with their messages, and random damage, which may
// fail only with one of the reader's own messages and never hangs.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { Worker } = require('node:worker_threads');
const { makeFixtures, workbook, zip } = require('../e2e/fixtures/sheets');
const { rng, SEED } = require('./seeded');

// The reader as the page has it, with the names it keeps inside.
const Xlsx = require('./xlsx.js');
const X = { xReadXlsx: Xlsx.read, xlMessage: Xlsx.message, xFileText: Xlsx.fileText, XL_MAXCELLS: Xlsx.MAXCELLS };

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tikora-xlsx-'));
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));
const files = makeFixtures(dir, { office: false });

function read(buf) {
  const b = Buffer.isBuffer(buf) ? buf : fs.readFileSync(buf);
  return X.xReadXlsx(b.buffer.slice(b.byteOffset, b.byteOffset + b.length));
}

async function failure(buf) {
  try {
    await read(buf);
  } catch (e) {
    return { own: Boolean(e.xl), message: X.xlMessage(e) };
  }
  return null;
}

test('workbooks read as tables', async (t) => {
  const cases = [
    ['inline.xlsx', [['שם התלמיד', 'כיתה'], ['דנה', 'ה1'], ['אבי', 'ה1']]],
    ['prefixed.xlsx', [['שם'], ['גלי'], ['רוני']]],
    ['sheet-order.xlsx', [['שם'], ['עשירי'], ['ראשון בסדר']]],
  ];
  for (const [file, rows] of cases) await t.test(file, async () => assert.deepEqual(await read(files[file]), rows));
  await t.test('a column beyond the last is left out, the last column is kept', async () => {
    const rows = await read(files['huge-column.xlsx']);
    assert.deepEqual(rows.map((r) => r.length), [1, 16384, 1]);
    assert.deepEqual([rows[0][0], rows[1][0], rows[1][16383], rows[2][0]], ['שם', 'דנה', '2', 'אבי']);
  });
});

test('cells: references, types, rich text, entities, empty rows', async () => {
  const NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
  const sheet = `<?xml version="1.0"?><!-- written by hand --><worksheet xmlns="${NS}"><sheetData>` +
    '<row><c r="C1" t="s"><v>1</v></c><c r="a1" t="s"><v>0</v></c></row>' +
    '<row/>' +
    '<row><c t="inlineStr"><is><r><t>ר</t></r><t>first</t></is></c><c><v>3.5</v></c><c t="s"/><c t="s"><v>9</v></c></row>' +
    '<row><c r="B4" t="str"><v>&lt;b&gt; &amp; &#1488;&#x5d1;</v></c><c r="D4" t="inlineStr"><is><t><![CDATA[<x> & y]]></t></is></c></row>' +
    '</sheetData></worksheet>';
  const strings = `<sst xmlns="${NS}"><si><t>אחד</t></si><si><r><t>שנ</t></r><r><rPr/><t xml:space="preserve">יים </t></r></si></sst>`;
  const buf = zip([{ name: 'xl/worksheets/sheet1.xml', data: sheet }, { name: 'xl/sharedStrings.xml', data: strings, method: 0 }]);
  assert.deepEqual(await read(buf), [
    ['אחד', '', 'שניים '],
    [],
    ['ר', '3.5', '', ''],
    ['', '<b> & אב', '', '<x> & y'],
  ]);
});

test('hostile files fail with their messages', async (t) => {
  const NOT = 'הקובץ לא נראה כמו קובץ אקסל תקין.';
  const FAILED = 'לא הצלחנו לקרוא את הקובץ.';
  const cases = [
    ['not-a-zip.xlsx', NOT], ['tiny.xlsx', NOT], ['truncated.xlsx', NOT], ['bad-directory.xlsx', NOT],
    ['no-sheet.xlsx', 'לא נמצא גיליון בקובץ.'], ['bomb.xlsx', FAILED], ['bomb-small-size.xlsx', FAILED],
    ['doctype.xlsx', FAILED], ['broken-xml.xlsx', FAILED], ['bzip2.xlsx', FAILED],
  ];
  for (const [file, message] of cases) {
    await t.test(file, async () => assert.deepEqual(await failure(files[file]), { own: true, message }));
  }
  const broken = [
    ['an unknown entity', '<worksheet><sheetData><row><c t="inlineStr"><is><t>&nbsp;</t></is></c></row></sheetData></worksheet>'],
    ['a stray ampersand', '<worksheet><sheetData><row><c><v>a & b</v></c></row></sheetData></worksheet>'],
    ['crossed tags', '<worksheet><sheetData><row></sheetData></row></worksheet>'],
    ['two roots', '<worksheet/><worksheet/>'],
    ['text outside the root', 'x<worksheet/>'],
    ['no root', '<?xml version="1.0"?>'],
    ['an unclosed tag', '<worksheet><sheetData'],
    ['an unclosed comment', '<worksheet><' + '!-- </worksheet>'],
  ];
  for (const [what, xml] of broken) {
    await t.test(what, async () => {
      assert.deepEqual(await failure(zip([{ name: 'xl/worksheets/sheet1.xml', data: xml }])), { own: true, message: FAILED });
    });
  }
});

// Reads a workbook in a worker thread, so that a scan which never ends holds the worker and
// not this thread: the test's own timeout then fails it instead of hanging the run.
const workers = new Set();
test.after(() => { for (const w of workers) w.terminate(); });
function readApart(buf) {
  return new Promise((resolve, reject) => {
    const w = new Worker(`
      const { parentPort, workerData } = require('node:worker_threads');
      const X = require(workerData.src);
      X.read(workerData.buf).then((rows) => ({ rows }), (e) => ({ refused: e.xl ? X.message(e) : String(e) }))
        .then((r) => parentPort.postMessage(r));
    `, { eval: true, workerData: { src: require.resolve('./xlsx.js'), buf: new Uint8Array(buf).buffer } });
    workers.add(w);
    w.unref();
    const done = (fn) => (v) => { workers.delete(w); w.terminate(); fn(v); };
    w.once('message', done(resolve));
    w.once('error', done(reject));
  });
}

test('pathological tags are read or refused in one pass', async (t) => {
  const N = 200000;
  const FAILED = { refused: 'לא הצלחנו לקרוא את הקובץ.' };
  const sheet = (cell) => `<worksheet><sheetData><row>${cell}</row></sheetData></worksheet>`;
  const many = (n, f) => Array.from({ length: n }, (_, i) => f(i)).join('');
  const cases = [
    ['a long run without =', sheet(`<c r="A1" ${'x'.repeat(N)}><v>1</v></c>`), FAILED],
    ['a long run before the =', sheet(`<c ${'x'.repeat(N)}="A1"><v>1</v></c>`), { rows: [['1']] }],
    ['a run after a name and = with no quote', sheet(`<c r=${'x'.repeat(N)}><v>1</v></c>`), FAILED],
    ['runs of = without names', sheet(`<c ${'='.repeat(N)}><v>1</v></c>`), FAILED],
    ['an unclosed quote', sheet(`<c r="${'A'.repeat(N)}><v>1</v></c>`), FAILED],
    ['many quotes that open values never ended', sheet(`<c ${'a="'.repeat(N)}><v>1</v></c>`), FAILED],
    ['many spaces around the name, = and value', sheet(`<c${' '.repeat(N)}r${' '.repeat(N)}=${'\t'.repeat(N)}"B1"${'\n'.repeat(N)}><v>1</v></c>`), { rows: [['', '1']] }],
    ['two attributes with no space between', sheet('<c r="B1"t="s"><v>0</v></c>'), FAILED],
    ['nested < in a tag', sheet(`<c r="A1" ${'<'.repeat(N)}><v>1</v></c>`), FAILED],
    ['< in a value', sheet(`<c r="${'<'.repeat(N)}"><v>1</v></c>`), { rows: [['1']] }],
    ['start tags never closed', `<worksheet>${'<row>'.repeat(N)}`, FAILED],
    ['a huge count of attributes', sheet(`<c ${many(N / 4, (i) => `a${i}="x" `)}r="C1" t="str"><v>1</v></c>`), { rows: [['', '', '1']] }],
    ['a long element name', `<${'w'.repeat(N)}/>`, { rows: [] }],
    ['a long entity name without ;', sheet(`<c><v>&${'a'.repeat(N)}</v></c>`), FAILED],
    ['a long character reference without ;', sheet(`<c><v>&#x${'0'.repeat(N)}</v></c>`), FAILED],
    ['a run of &', sheet(`<c><v>${'&'.repeat(N)}</v></c>`), FAILED],
    ['many unended processing instructions', '<?'.repeat(N), FAILED],
    ['many unended comments', '<worksheet>' + ('<' + '!--').repeat(N), FAILED],
  ];
  for (const [what, xml, want] of cases) {
    await t.test(what, { timeout: 10000 }, async () => {
      assert.deepEqual(await readApart(zip([{ name: 'xl/worksheets/sheet1.xml', data: xml }])), want);
    });
  }
  for (const file of ['run-without-equals.xlsx', 'long-run-without-equals.xlsx']) {
    await t.test(file, { timeout: 10000 }, async () => assert.deepEqual(await readApart(fs.readFileSync(files[file])), FAILED));
  }
});

test('a sheet beyond the cell bound is read up to it', async () => {
  const wide = '<c r="XFD1"><v>1</v></c>';
  const rows = Array.from({ length: 80 }, () => `<row>${wide}</row>`).join('');
  const xml = `<worksheet><sheetData>${rows}</sheetData></worksheet>`;
  const got = await read(zip([{ name: 'xl/worksheets/sheet1.xml', data: xml }]));
  const cells = got.reduce((n, r) => n + r.length + 1, 0);
  assert.ok(got.length < 80 && cells <= X.XL_MAXCELLS, `${got.length} rows, ${cells} cells`);
});

test('random damage fails only with the reader\'s own messages', async () => {
  const r = rng(SEED);
  const good = [
    workbook({ sheet1: [['שם', 'כיתה'], ['דנה', 'ה1'], ['אבי', 2]] }),
    workbook({ sheet1: [['שם'], ['גלי']] }, { inline: true, prefix: 'x' }),
    zip([{ name: 'xl/worksheets/sheet1.xml', data: '<worksheet><sheetData><row><c t="inlineStr"><is><t>דנה</t></is></c></row></sheetData></worksheet>', method: 0 }]),
  ];
  for (let i = 0; i < 600; i++) {
    const src = good[i % good.length];
    let b = Buffer.from(src);
    const kind = i % 4;
    if (kind === 0) {
      for (let k = 0; k < 1 + r() * 8; k++) b[Math.floor(r() * b.length)] = Math.floor(r() * 256);
    } else if (kind === 1) {
      b = b.subarray(Math.floor(r() * b.length));
    } else if (kind === 2) {
      b = b.subarray(0, Math.floor(r() * b.length));
    } else {
      b = Buffer.from(Array.from({ length: Math.floor(r() * 300) }, () => Math.floor(r() * 256)));
      if (r() < 0.5) b = Buffer.concat([b, src.subarray(src.length - 22)]);
    }
    let rows = null;
    try {
      rows = await read(b);
    } catch (e) {
      assert.ok(e.xl, `case ${i}: ${e.stack}`);
      continue;
    }
    assert.ok(Array.isArray(rows));
    for (const row of rows) for (const c of row) assert.equal(typeof c, 'string');
  }
});

test('text files: UTF-8 when valid, else the Windows Hebrew code page', () => {
  const cases = [
    [Buffer.from('\ufeffשם,כיתה\n', 'utf8'), 'שם,כיתה\n'],
    [fs.readFileSync(files['class-1255.csv']), 'שם פרטי,שם משפחה,כיתה\nדנה,לוי,ה1\nאבי,כהן,ה1\n'],
    [Buffer.from([0xe3, 0xf0, 0xe4, 0x2c, 0x41]), 'דנה,A'],
    [Buffer.from('plain'), 'plain'],
  ];
  for (const [bytes, want] of cases) assert.equal(X.xFileText(bytes), want);
});

test('the deflate limit holds even when the entry declares no size', async () => {
  const zeros = zlib.deflateRawSync(Buffer.alloc(80 * 1024 * 1024));
  const f = await failure(zip([{ name: 'xl/worksheets/sheet1.xml', data: '', packed: zeros, usize: 0xffffffff }]));
  assert.deepEqual(f, { own: true, message: 'לא הצלחנו לקרוא את הקובץ.' });
});
