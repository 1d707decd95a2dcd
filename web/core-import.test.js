'use strict';
// Core: reading pasted and CSV tables, finding the name column, extracting the names.
const test = require('node:test');
const assert = require('node:assert/strict');
const Core = require('./core.js');

function table(name, rows, fn) {
  test(name, async (t) => {
    for (const row of rows) {
      await t.test(JSON.stringify(row[0]) ?? String(row[0]), () => fn(...row));
    }
  });
}

// From text to names as the import dialog does it.
function names(txt, opt) {
  const a = Core.analyze(Core.parseTable(txt));
  return Core.namesFrom(a.rows, { head: a.head, col: a.col, col2: a.col2, ...opt });
}

table('parseTable: lines, separators and quotes', [
  [undefined, []],
  [null, []],
  ['', []],
  ['\ufeffדנה\nאבי', [['דנה'], ['אבי']]],
  // only one byte-order mark goes before the split; the trim takes a second one
  ['\ufeff\ufeffא,ב\nג,ד\nה,ו', [['א', 'ב'], ['ג', 'ד'], ['ה', 'ו']]],
  ['\ufeff"א,ב",ג\nד,ה\nו,ז', [['א,ב', 'ג'], ['ד', 'ה'], ['ו', 'ז']]],
  ['a\r\nb\rc\n\n   \n\t\nd', [['a'], ['b'], ['c'], ['d']]],
  ['  דנה לוי  ', [['דנה לוי']]],
  ['דנה\tלוי\nאבי\tכהן', [['דנה', 'לוי'], ['אבי', 'כהן']]],
  // a tab wins over commas
  ['a,b\tc\nd,e', [['a,b', 'c'], ['d,e']]],
  // three lines, one semicolon each, two with a comma too: semicolons
  ['a;b,c\nd;e,f\ng;h', [['a', 'b,c'], ['d', 'e,f'], ['g', 'h']]],
  // a tie of commas and semicolons gives comma
  ['a,b;c\nd,e;f\ng,h;i', [['a', 'b;c'], ['d', 'e;f'], ['g', 'h;i']]],
  ['a;b\nc;d\ne,f;g', [['a', 'b'], ['c', 'd'], ['e,f', 'g']]],
  // two lines, only one with a comma: fewer than min(3, 2), so no split
  ['כהן, דנה\nלוי אבי', [['כהן, דנה'], ['לוי אבי']]],
  // three lines with commas among many: enough
  ['a,1\nb,2\nc,3\nd\ne\nf', [['a', '1'], ['b', '2'], ['c', '3'], ['d'], ['e'], ['f']]],
  // a line of spaces counts as non-empty for the rule (1 < min(3, 2)), and is skipped as a row
  ['a,b\n   ', [['a,b']]],
  ['a,b\n', [['a', 'b']]],
  // separators only beyond the 20-line sample do not count
  [Array.from({ length: 20 }, (_, i) => 'n' + i).join('\n') + '\na,b\nc,d\ne,f',
    [...Array.from({ length: 20 }, (_, i) => ['n' + i]), ['a,b'], ['c,d'], ['e,f']]],
  ['"כהן, דנה",1\n"לוי ""אבי""",2\nx,3', [['כהן, דנה', '1'], ['לוי "אבי"', '2'], ['x', '3']]],
  // text after the closing quote stays in the cell; a quote inside a cell is text
  ['"ab"cd,e\nf"g,h\ni,j', [['abcd', 'e'], ['f"g', 'h'], ['i', 'j']]],
  // an unclosed quote ends with its line
  ['"a,b\nc,d\ne,f', [['a,b'], ['c', 'd'], ['e', 'f']]],
  // a quote after a space does not open a quoted part
  [' "a,b",c\nd,e\nf,g', [['"a', 'b"', 'c'], ['d', 'e'], ['f', 'g']]],
  ['a,,b\n,\nc,', [['a', '', 'b'], ['', ''], ['c', '']]],
], (txt, want) => assert.deepEqual(Core.parseTable(txt), want));

table('analyze: header row, name column, second column', [
  ['a single column', [['דנה'], ['אבי']], { head: false, cols: 1, col: 0, col2: -1 }],
  ['no rows', [], { head: false, cols: 0, col: 0, col2: -1 }],
  ['empty rows dropped', [['', ''], ['דנה'], [], ['  ']], { head: false, cols: 1, col: 0, col2: -1, n: 1 }],
  ['a header alone is no header', [['שם']], { head: false, col: 0, col2: -1 }],
  ['number, name, identity number', [['מס׳', 'שם', 'ת.ז.'], ['1', 'דנה לוי', '012345678'], ['2', 'אבי כהן', '098765432']],
    { head: true, cols: 3, col: 1, col2: -1 }],
  ['first and last name headers, last first', [['שם משפחה', 'שם פרטי'], ['לוי', 'דנה'], ['כהן', 'אבי']],
    { head: true, col: 1, col2: 0 }],
  ['first and last headers apart', [['First', 'Phone', 'LAST'], ['Dana', '050', 'Levi'], ['Avi', '052', 'Cohen']],
    { head: true, col: 0, col2: 2 }],
  ['two full neighbouring name columns', [['דנה', 'לוי'], ['אבי', 'כהן'], ['רון', 'אור'], ['גל', 'בר'], ['טל', 'שי']],
    { head: false, col: 0, col2: 1 }],
  ['the second column below 80% is not joined', [['דנה', 'לוי'], ['אבי', 'כהן'], ['רון', '1'], ['גל', '2'], ['טל', 'שי']],
    { head: false, col: 0, col2: -1 }],
  ['name columns not neighbours', [['דנה', '1', 'לוי'], ['אבי', '2', 'כהן']], { head: false, col: 0, col2: -1 }],
  ['e-mail addresses do not score', [['1', 'dana@x.org', 'דנה'], ['2', 'avi@x.org', 'אבי']], { head: false, col: 2, col2: -1 }],
  ['equal scores: lowest index', [['05', 'דנה', 'כהן', '9'], ['06', 'אבי', '1', 'לוי']], { head: false, col: 1, col2: -1 }],
  ['one letter does not score', [['א', '1'], ['ב', 'דנה']], { head: false, col: 1 }],
  ['numbers header forms', [['#', 'x'], ['1', 'דנה']], { head: true }],
  ['מס"', [['מס"', 'x'], ['1', 'דנה']], { head: true }],
  ["מס'", [["מס'", 'x'], ['1', 'דנה']], { head: true }],
  ['מס with two marks is no header', [["מס''", 'x'], ['1', 'דנה']], { head: false }],
  ['תז', [['תז', 'x'], ['1', 'דנה']], { head: true }],
  ['a header word inside a longer text', [['שם התלמידה', 'x'], ['1', 'דנה']], { head: false }],
  ['header words ignore case and spaces', [['  Full Name '], ['Dana']], { head: true }],
  ['ragged rows', [['דנה'], ['1', 'אבי', 'x', 'y']], { cols: 4, col: 0 }],
], (what, rows, want) => {
  const a = Core.analyze(rows);
  for (const k of ['head', 'cols', 'col', 'col2']) if (k in want) assert.equal(a[k], want[k], k);
  if ('n' in want) assert.equal(a.rows.length, want.n);
  assert.deepEqual(a.title, a.head ? a.rows[0] : null);
});

table('namesFrom: options, repeats, digits and the cap', [
  ['in order, repeats gone', [['דנה'], ['אבי'], ['דנה']], {}, ['דנה', 'אבי']],
  ['unique false keeps repeats', [['דנה'], ['דנה']], { unique: false }, ['דנה', 'דנה']],
  ['case: the first form stays', [['Dana'], ['DANA'], ['dana']], {}, ['Dana']],
  ['digits only and empty skipped', [['123'], [''], ['דנה 2'], ['  ']], {}, ['דנה 2']],
  ['the header row skipped', [['שם'], ['דנה']], { head: true }, ['דנה']],
  ['joined, first then last', [['דנה', 'לוי'], ['אבי', '']], { col: 0, col2: 1 }, ['דנה לוי', 'אבי']],
  ['lastFirst', [['דנה', 'לוי']], { col: 0, col2: 1, lastFirst: true }, ['לוי דנה']],
  ['missing cells count as empty', [['1'], ['2', 'אבי']], { col: 1 }, ['אבי']],
  ['names are cleaned', [['  דנה\t\u200fלוי ']], {}, ['דנה לוי']],
  ['markup stays text', [['<img src=x onerror=alert(1)>']], {}, ['<img src=x onerror=alert(1)>']],
  ['no options', [['דנה']], undefined, ['דנה']],
], (what, rows, opt, want) => assert.deepEqual(Core.namesFrom(rows, opt), want));

test('namesFrom stops at 300 distinct names', () => {
  const rows = [];
  for (let i = 0; i < 400; i++) rows.push(['תלמיד ' + (i % 350)]);
  const out = Core.namesFrom(rows, {});
  assert.equal(out.length, 300);
  assert.equal(out[299], 'תלמיד 299');
});

table('from pasted text to names', [
  ['one column', 'דנה\nאבי\nדנה\nרון', ['דנה', 'אבי', 'רון']],
  ['first and family name columns', 'דנה\tלוי\nאבי\tכהן\nרון\tאור', ['דנה לוי', 'אבי כהן', 'רון אור']],
  ['headers first name, family name', 'שם פרטי\tשם משפחה\nדנה\tלוי\nאבי\tכהן', ['דנה לוי', 'אבי כהן']],
  ['headers the other way', 'שם משפחה\tשם פרטי\nלוי\tדנה\nכהן\tאבי', ['דנה לוי', 'אבי כהן']],
  ['number, name, identity', 'מס,שם,ת"ז\n1,דנה לוי,012345678\n2,אבי כהן,023456789\n3,רון אור,034567890',
    ['דנה לוי', 'אבי כהן', 'רון אור']],
  ['semicolon CSV with a header', 'שם;טלפון;כיתה\nדנה;050-1234567;ה1\nאבי;052-7654321;ה1',
    ['דנה', 'אבי']],
  ['nothing usable', '1\n2\n3', []],
], (what, txt, want) => assert.deepEqual(names(txt), want));

table('analyze: title rows above the header are left out', [
  ['a title in one cell', [['רשימת תלמידים – ו׳ 2'], ['שם פרטי', 'שם משפחה'], ['דנה', 'לוי']],
    { head: true, titles: 1, col: 0, col2: 1, first: ['שם פרטי', 'שם משפחה'] }],
  ['a merged title with empty cells beside it', [['', 'כיתה ה', ''], ['מס', 'שם'], ['1', 'דנה']],
    { head: true, titles: 1, col: 1, first: ['מס', 'שם'] }],
  ['a merged title written into each cell', [['כיתה ה', 'כיתה ה'], ['שם', 'טלפון'], ['דנה', '050']],
    { head: true, titles: 1, col: 0 }],
  ['two title rows, an empty row between', [['בית ספר'], [], ['ו׳ 2'], ['שם'], ['דנה']], { head: true, titles: 2, n: 2 }],
  ['five title rows', [['a'], ['b'], ['c'], ['d'], ['e'], ['שם'], ['דנה']], { head: true, titles: 5 }],
  ['six title rows are a list, not a title', [['a'], ['b'], ['c'], ['d'], ['e'], ['f'], ['שם'], ['דנה']], { head: false, titles: 0 }],
  ['a first row of two texts is no title', [['דנה', 'לוי'], ['שם', 'משפחה'], ['אבי', 'כהן']], { head: false, titles: 0 }],
  ['a header with nothing below it', [['כיתה ה'], ['שם']], { head: false, titles: 0, n: 2 }],
  ['names with no header stay names', [['דנה'], ['אבי'], ['רון']], { head: false, titles: 0, n: 3 }],
], (what, rows, want) => {
  const a = Core.analyze(rows);
  for (const k of ['head', 'titles', 'col', 'col2']) if (k in want) assert.equal(a[k], want[k], k);
  if ('n' in want) assert.equal(a.rows.length, want.n);
  if (want.first) assert.deepEqual(a.rows[0], want.first);
});

table('tableNames: the names kept and how many there were', [
  ['a title, a header and names', [['רשימת תלמידים – ו׳ 2'], ['שם פרטי', 'שם משפחה'], ['דנה', 'לוי'], ['אבי', 'כהן']],
    ['דנה לוי', 'אבי כהן'], 2],
  ['repeats are counted once', [['דנה'], ['DANA'], ['dana'], ['אבי']], ['דנה', 'DANA', 'אבי'], 3],
  ['more than a list keeps', Array.from({ length: 3000 }, (_, i) => ['תלמיד ' + i]),
    Array.from({ length: 300 }, (_, i) => 'תלמיד ' + i), 3000],
  ['nothing', [['1'], ['2']], [], 0],
], (what, rows, names, found) => {
  const got = Core.tableNames(rows);
  assert.deepEqual([got.names, got.found], [names, found]);
  assert.equal(got.analysis.rows.length > 0, rows.length > 0);
});

table('bestSheet: the sheet that gives the most names, the first of equals', [
  ['the second', [3, 4, 2], 1],
  ['equals: the first of them', [1, 5, 5], 1],
  ['one sheet', [0], 0],
  ['none give names', [0, 0], 0],
], (what, counts, want) => assert.equal(Core.bestSheet(counts.map((found) => ({ found }))), want));
