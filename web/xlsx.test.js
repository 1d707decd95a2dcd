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
const { makeFixtures, workbook, zip, ods, flatOds, libreoffice, SCHOOL } = require('../e2e/fixtures/sheets');
const { rng, SEED } = require('./seeded');

// The reader as the page has it, with the names it keeps inside.
const Xlsx = require('./xlsx.js');
const X = { xReadXlsx: Xlsx.read, xlMessage: Xlsx.message, xFileText: Xlsx.fileText, XL_MAXCELLS: Xlsx.MAXCELLS };

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tikora-xlsx-'));
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));
const files = makeFixtures(dir, { office: false });

function bytes(buf) {
  const b = Buffer.isBuffer(buf) ? buf : fs.readFileSync(buf);
  return b.buffer.slice(b.byteOffset, b.byteOffset + b.length);
}

function read(buf) {
  return X.xReadXlsx(bytes(buf));
}

async function failure(buf, how = read) {
  try {
    await how(buf);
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

const FAILED = 'לא הצלחנו לקרוא את הקובץ.';
// A content.xml of one table with one cell whose paragraph holds `v` as written.
const odsCell = (v) => `<document-content><body><spreadsheet><table><table-row><table-cell><p>${v}</p></table-cell></table-row></table></spreadsheet></body></document-content>`;
const NO_SHEET = 'לא נמצא גיליון בקובץ.';

test('hostile files fail with their messages', async (t) => {
  const NOT = 'הקובץ לא נראה כמו קובץ אקסל תקין.';
  const cases = [
    ['not-a-zip.xlsx', NOT], ['tiny.xlsx', NOT], ['truncated.xlsx', NOT], ['bad-directory.xlsx', NOT],
    ['no-sheet.xlsx', NO_SHEET], ['bomb.xlsx', FAILED], ['bomb-small-size.xlsx', FAILED],
    ['doctype.xlsx', FAILED], ['broken-xml.xlsx', FAILED], ['bzip2.xlsx', FAILED],
  ];
  for (const [file, message] of cases) {
    await t.test(file, async () => assert.deepEqual(await failure(files[file]), { own: true, message }));
  }
  const broken = [
    ['an unknown entity', '<worksheet><sheetData><row><c t="inlineStr"><is><t>&nbsp;</t></is></c></row></sheetData></worksheet>', odsCell('&nbsp;')],
    ['a stray ampersand', '<worksheet><sheetData><row><c><v>a & b</v></c></row></sheetData></worksheet>', odsCell('a & b')],
    ['crossed tags', '<worksheet><sheetData><row></sheetData></row></worksheet>'],
    ['two roots', '<worksheet/><worksheet/>'],
    ['text outside the root', 'x<worksheet/>'],
    ['no root', '<?xml version="1.0"?>'],
    ['an unclosed tag', '<worksheet><sheetData'],
    ['an unclosed comment', '<worksheet><' + '!-- </worksheet>'],
  ];
  for (const [what, xml, odsXml] of broken) {
    await t.test(what, async () => {
      assert.deepEqual(await failure(zip([{ name: 'xl/worksheets/sheet1.xml', data: xml }])), { own: true, message: FAILED });
      assert.deepEqual(await failure(ods(odsXml || xml)), { own: true, message: FAILED }, 'as content.xml');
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
  // The same XML as an OpenDocument content.xml: refused alike, or read as a file of no table.
  const asOds = (want) => (want.refused ? want : { refused: NO_SHEET });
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
    ['a long entity name without ;', sheet(`<c><v>&${'a'.repeat(N)}</v></c>`), FAILED, odsCell(`&${'a'.repeat(N)}`)],
    ['a long character reference without ;', sheet(`<c><v>&#x${'0'.repeat(N)}</v></c>`), FAILED, odsCell(`&#x${'0'.repeat(N)}`)],
    ['a run of &', sheet(`<c><v>${'&'.repeat(N)}</v></c>`), FAILED, odsCell('&'.repeat(N))],
    ['many unended processing instructions', '<?'.repeat(N), FAILED],
    ['many unended comments', '<worksheet>' + ('<' + '!--').repeat(N), FAILED],
  ];
  for (const [what, xml, want, odsXml] of cases) {
    await t.test(what, { timeout: 10000 }, async () => {
      assert.deepEqual(await readApart(zip([{ name: 'xl/worksheets/sheet1.xml', data: xml }])), want);
      assert.deepEqual(await readApart(ods(odsXml || xml)), odsXml ? want : asOds(want), 'as content.xml');
    });
  }
  for (const file of ['run-without-equals.xlsx', 'long-run-without-equals.xlsx']) {
    await t.test(file, { timeout: 10000 }, async () => assert.deepEqual(await readApart(fs.readFileSync(files[file])), FAILED));
  }
});

test('hostile workbooks, xlsx and OpenDocument alike', async (t) => {
  const cases = [
    ['a bomb', 'bomb.xlsx', 'bomb.ods', { refused: FAILED }],
    ['entities of a document type', 'doctype.xlsx', 'doctype.ods', { refused: FAILED }],
    ['unclosed elements', 'broken-xml.xlsx', 'broken-xml.ods', { refused: FAILED }],
    ['100,000 nested elements', 'deep.xlsx', 'deep.ods', { rows: [['דנה']] }],
  ];
  for (const [what, xlsx, odsFile, want] of cases) {
    await t.test(what, { timeout: 10000 }, async () => {
      assert.deepEqual(await readApart(fs.readFileSync(files[xlsx])), want, xlsx);
      assert.deepEqual(await readApart(fs.readFileSync(files[odsFile])), want, odsFile);
    });
  }
  await t.test('a cell repeated across a billion columns in a row repeated a billion times', { timeout: 10000 }, async () => {
    const { rows } = await readApart(fs.readFileSync(files['repeat-bomb.ods']));
    const cells = rows.reduce((n, r) => n + r.length + 1, 0);
    assert.ok(rows.length > 1 && rows[0].length === 16384 && cells <= X.XL_MAXCELLS, `${rows.length} rows, ${cells} cells`);
  });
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

// Sheets as the dialog gets them: [name, first row] of each.
async function sheetsOf(buf) {
  return (await Xlsx.sheets(bytes(buf))).map((s) => [s.name, s.rows]);
}

test('xlsx sheets come in the workbook\'s order with their names', async (t) => {
  const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
  const cell = (v) => `<worksheet><sheetData><row><c t="inlineStr"><is><t>${v}</t></is></c></row></sheetData></worksheet>`;
  const book = (sheets) => `<workbook xmlns:r="${REL}"><sheets>${sheets.map(([name, id]) => `<sheet name="${name}" sheetId="1" r:id="${id}"/>`).join('')}</sheets></workbook>`;
  const rels = (rs) => `<Relationships>${rs.map(([id, type, target]) => `<Relationship Id="${id}" Type="${REL}/${type}" Target="${target}"/>`).join('')}</Relationships>`;
  const parts = (n) => Array.from({ length: n }, (_, i) => ({ name: `xl/worksheets/sheet${i + 1}.xml`, data: cell('s' + (i + 1)) }));
  const cases = [
    ['the workbook\'s order, not the parts\'', book([['ב', 'r2'], ['א', 'r1']]),
      rels([['r1', 'worksheet', 'worksheets/sheet1.xml'], ['r2', 'worksheet', 'worksheets/sheet2.xml']]), 2,
      [['ב', [['s2']]], ['א', [['s1']]]]],
    ['a target from the root and one with ..', book([['א', 'r1'], ['ב', 'r2']]),
      rels([['r1', 'worksheet', '/xl/worksheets/sheet1.xml'], ['r2', 'worksheet', '../xl/worksheets/sheet2.xml']]), 2,
      [['א', [['s1']]], ['ב', [['s2']]]]],
    ['a chart sheet and a sheet without its part are left out', book([['גרף', 'r1'], ['חסר', 'r2'], ['כיתה', 'r3']]),
      rels([['r1', 'chartsheet', 'chartsheets/sheet1.xml'], ['r2', 'worksheet', 'worksheets/sheet9.xml'], ['r3', 'worksheet', 'worksheets/sheet1.xml']]), 1,
      [['כיתה', [['s1']]]]],
    ['a workbook naming no sheet: the parts by name', '<workbook><sheets/></workbook>', rels([]), 2,
      [['sheet1', [['s1']]], ['sheet2', [['s2']]]]],
  ];
  for (const [what, wb, rl, n, want] of cases) {
    await t.test(what, async () => {
      const buf = zip([{ name: 'xl/workbook.xml', data: wb }, { name: 'xl/_rels/workbook.xml.rels', data: rl }, ...parts(n)]);
      assert.deepEqual(await sheetsOf(buf), want);
    });
  }
});

test('OpenDocument tables: paragraphs, covered and repeated cells, repeated rows', async (t) => {
  const doc = (body) => `<office:document-content xmlns:office="o" xmlns:table="t" xmlns:text="x"><office:body><office:spreadsheet>${body}</office:spreadsheet></office:body></office:document-content>`;
  const c = (inner, attrs = '') => `<table:table-cell${attrs}>${inner}</table:table-cell>`;
  const p = (s) => `<text:p>${s}</text:p>`;
  const table = (rows, name = 'א') => `<table:table table:name="${name}">${rows.map((r) => `<table:table-row${r[1] || ''}>${r[0]}</table:table-row>`).join('')}</table:table>`;
  const cases = [
    ['paragraphs one a line; spaces, tabs and breaks; spans; notes left out',
      table([[c(p('דנה<text:s text:c="3"/>לוי') + p('<text:span>ב</text:span>')) + c(p('a<text:tab/>b<text:line-break/>c')) +
        c('<office:annotation><text:p>הערה</text:p></office:annotation>' + p('אבי'))]]),
      [['א', [['דנה לוי\nב', 'a\tb\nc', 'אבי']]]]],
    ['empty and covered cells between filled ones, none made after the last',
      table([[c(p('x'), ' table:number-columns-spanned="2"') + '<table:covered-table-cell><text:p>hidden</text:p></table:covered-table-cell>' +
        c('', ' table:number-columns-repeated="2"') + c(p('y')) + c('', ' table:number-columns-repeated="16000"')]]),
      [['א', [['x', '', '', '', 'y']]]]],
    ['a filled cell repeated, a filled row repeated, an empty row repeated once',
      table([[c(p('a'), ' table:number-columns-repeated="3"'), ' table:number-rows-repeated="2"'],
        [c(''), ' table:number-rows-repeated="1048000"'], [c(p('b'))]]),
      [['א', [['a', 'a', 'a'], ['a', 'a', 'a'], [], ['b']]]]],
    ['repeat counts that are no plain numbers count once',
      table([[c(p('a'), ' table:number-columns-repeated="-5"') + c(p('b'), ' table:number-columns-repeated="2x"')]]),
      [['א', [['a', 'b']]]]],
    ['tables in order with their names; a table inside a cell is not a sheet',
      table([[c(p('1') + table([[c(p('פנימי'))]], 'פנימי'))]], 'ראשון') + table([[c(p('2'))]], 'שני'),
      [['ראשון', [['1']]], ['שני', [['2']]]]],
  ];
  for (const [what, body, want] of cases) await t.test(what, async () => assert.deepEqual(await sheetsOf(ods(doc(body))), want));
  await t.test('a spreadsheet with no table', async () => {
    assert.deepEqual(await failure(ods(doc('')), (b) => Xlsx.sheets(bytes(b))), { own: true, message: NO_SHEET });
  });
});

test('a three-sheet workbook saved by LibreOffice as xlsx and as OpenDocument; as xls it is refused', { timeout: 120000 }, async (t) => {
  const out = fs.mkdtempSync(path.join(dir, 'lo-'));
  const want = Object.entries(SCHOOL).map(([name, rows]) => [name, rows.map((r) => (Array.isArray(r) ? r : [r.title]))]);
  for (const to of ['xlsx', 'ods', 'xls']) libreoffice(out, { school: flatOds(SCHOOL) }, { from: 'fods', to });
  for (const to of ['xlsx', 'ods']) {
    await t.test(to, async () => {
      const got = await sheetsOf(path.join(out, 'school.' + to));
      // A merged title keeps the cells it covers in xlsx, as empty ones.
      for (const [, rows] of got) for (const r of rows) while (r.length > 1 && r[r.length - 1] === '') r.pop();
      assert.deepEqual(got, want);
    });
  }
  await t.test('xls', async () => {
    const f = await failure(path.join(out, 'school.xls'), (b) => Xlsx.readFile(bytes(b), 'school.xls'));
    assert.deepEqual(f, { own: true, message: Xlsx.REFUSED });
  });
});

test('chosen files: workbooks, text, and what cannot be read', async (t) => {
  const REFUSED = { refused: Xlsx.REFUSED };
  const rand = rng(SEED);
  const random = Buffer.from(Array.from({ length: 2048 }, () => Math.floor(rand() * 256)));
  const utf8 = Buffer.from('א'.repeat(700), 'utf8');
  const cases = [
    ['an old binary workbook', 'a.xls', Buffer.concat([Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]), Buffer.alloc(600)]), REFUSED],
    ['the same, named xlsx', 'a.xlsx', fs.readFileSync(files['random.bin']).fill(0xd0, 0, 1).fill(0xcf, 1, 2).fill(0x11, 2, 3).fill(0xe0, 3, 4), REFUSED],
    ['random bytes', 'random.bin', random, REFUSED],
    ['random bytes, named csv', 'list.csv', fs.readFileSync(files['random.bin']), REFUSED],
    ['text with a NUL', 'nul.txt', fs.readFileSync(files['nul.txt']), REFUSED],
    ['a ZIP of a text file', 'notes.zip', fs.readFileSync(files['notes.zip']), REFUSED],
    ['an OpenDocument text', 'letter.odt', fs.readFileSync(files['letter.odt']), REFUSED],
    ['a workbook named otherwise', 'class.dat', fs.readFileSync(files['inline.xlsx']), { sheets: 1 }],
    ['an OpenDocument spreadsheet', 'own.ods', fs.readFileSync(files['own.ods']), { sheets: 3 }],
    ['a name of a workbook on text', 'not-a-zip.xlsx', fs.readFileSync(files['not-a-zip.xlsx']), { refused: 'הקובץ לא נראה כמו קובץ אקסל תקין.' }],
    ['a backup in JSON is text', 'backup.json', Buffer.from('{"app":"tikora","lists":[]}\n'), { text: '{"app":"tikora","lists":[]}\n' }],
    ['UTF-8 with a letter cut at the end of the first KiB', 'a.txt', utf8, { text: utf8.toString('utf8') }],
    ['the Windows Hebrew code page', 'a.csv', fs.readFileSync(files['class-1255.csv']), { text: 'שם פרטי,שם משפחה,כיתה\nדנה,לוי,ה1\nאבי,כהן,ה1\n' }],
    ['UTF-16 as Excel saves Unicode text', 'a.txt', Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('שם\tכיתה\r\nדנה\tה1\r\n', 'utf16le')]),
      { text: 'שם\tכיתה\r\nדנה\tה1\r\n' }],
  ];
  for (const [what, name, buf, want] of cases) {
    await t.test(what, async () => {
      let got;
      try {
        const r = await Xlsx.readFile(bytes(buf), name);
        got = r.sheets ? { sheets: r.sheets.length } : { text: r.text };
      } catch (e) {
        got = { refused: Xlsx.message(e) };
      }
      assert.deepEqual(got, want);
    });
  }
});
