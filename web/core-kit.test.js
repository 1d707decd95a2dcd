'use strict';
// Core.kitParts: the lesson-plan sheet built from a print job's data.
const test = require('node:test');
const assert = require('node:assert/strict');
const Core = require('./core.js');

// The sheet's body rows as lists of cell texts, markup decoded as a browser would.
function rows(body) {
  const tbody = /<tbody>(.*)<\/tbody>/.exec(body)[1];
  return [...tbody.matchAll(/<tr>(.*?)<\/tr>/g)].map((r) =>
    [...r[1].matchAll(/<td[^>]*>(.*?)<\/td>/g)].map((c) => decode(c[1].replace(/<\/?bdi[^>]*>/g, ''))));
}

function decode(html) {
  return html.replace(/&(amp|lt|gt|quot|#39);/g, (_, e) => ({ amp: '&', lt: '<', gt: '>', quot: '"', '#39': "'" })[e]);
}

function header(body) {
  const m = /<div class="hd"><b>(.*?)<\/b><span>(.*?)<br>(.*?)<\/span><\/div>/.exec(body);
  return { name: decode(m[1]), total: decode(m[2]), date: m[3] };
}

function kit(plan) {
  return Core.kitParts({ plan }, []);
}

test('rows: rounded on their own, the running total on the unrounded minutes', () => {
  const k = kit({ name: 'שיעור', segs: [{ name: 'א', min: 1.25 }, { name: 'ב', min: 2.25 }] });
  assert.deepEqual(rows(k.body), [['1', 'א', '1.3', '0–1.3'], ['2', 'ב', '2.3', '1.3–3.5']]);
  assert.equal(header(k.body).total, 'מהלך השיעור · 3.5 דקות');
  assert.match(k.body, /<td class="c">1<\/td><td>א<\/td><td class="c">1\.3<\/td><td class="c"><bdi dir="ltr">0\u20131\.3<\/bdi><\/td>/);
});

test('lengths that are not numbers print as 5, zero and below as 0.5, above 240 as 240', () => {
  const k = kit({ segs: [{ min: 'x' }, { min: 0 }, { min: -3 }, { min: 1000 }, { min: null }, {}] });
  assert.deepEqual(rows(k.body).map((r) => r[2]), ['5', '0.5', '0.5', '240', '0.5', '5']);
  assert.deepEqual(rows(k.body).map((r) => r[1]), ['חלק', 'חלק', 'חלק', 'חלק', 'חלק', 'חלק']);
  assert.equal(header(k.body).total, 'מהלך השיעור · 251.5 דקות');
});

test('40 segments are all built; more are cut to the first 40', () => {
  const segs = Array.from({ length: 45 }, (_, i) => ({ name: `חלק ${i + 1}`, min: 1 }));
  const r = rows(kit({ segs }).body);
  assert.equal(r.length, 40);
  assert.deepEqual(r[39], ['40', 'חלק 40', '1', '39–40']);
  // No fixed-height sheet that would hide the rows that do not fit: they flow onto the next.
  assert.doesNotMatch(Core.kitParts({}).css, /height:297mm|overflow:hidden/);
});

test('no segments: the header row and one row that says so', () => {
  for (const plan of [{ segs: [] }, { segs: 'x' }, {}]) {
    const k = kit(plan);
    assert.match(k.body, /<\/th><\/tr><tr><th>#<\/th><th>החלק<\/th><th>דקות<\/th><th>מדקה עד דקה<\/th><\/tr><\/thead>/);
    assert.deepEqual(rows(k.body), [['אין חלקים']]);
    assert.match(k.body, /<td colspan="4" style="text-align:center;color:#5b6884">אין חלקים<\/td>/);
    assert.equal(header(k.body).total, 'מהלך השיעור · 0 דקות');
  }
});

test('markup in names is text: escaped in the body, plain in the title', () => {
  const name = `<img src=x onerror="alert(1)"> & 'ש'`;
  const k = kit({ name, segs: [{ name: '</td><script>x()</script>', min: 2 }] });
  assert.equal(header(k.body).name, name);
  assert.equal(rows(k.body)[0][1], '</td><script>x()</script>');
  assert.doesNotMatch(k.body, /<img src=x|<script>/);
  assert.equal(k.title, `${name} - מהלך השיעור`);
});

test('names are cleaned, cut to 80 characters, and fall back', () => {
  assert.equal(header(kit({ name: '  a\u0000\n b  ' }).body).name, 'a b');
  assert.equal(header(kit({ name: 'א'.repeat(100) }).body).name, 'א'.repeat(80));
  assert.equal(kit({ name: '   ' }).title, 'מהלך שיעור - מהלך השיעור');
});

test('data that is not an object with a plan gives the empty default sheet', () => {
  for (const data of [null, undefined, 5, 'plan', true, [], [{ plan: {} }], { plan: null }, { plan: 7 }, {}]) {
    const k = Core.kitParts(data, null);
    assert.equal(k.title, 'מהלך שיעור - מהלך השיעור', JSON.stringify(data));
    assert.deepEqual(rows(k.body), [['אין חלקים']]);
  }
});

test('the date is today in local time, day.month.year', (t) => {
  // 23:30 UTC is already the next day in Jerusalem: the page shows the viewer's own date.
  t.mock.timers.enable({ apis: ['Date'], now: Date.UTC(2025, 2, 5, 23, 30) });
  const d = new Date();
  const want = `${String(d.getDate()).padStart(2, '0')}.${String(d.getMonth() + 1).padStart(2, '0')}.${d.getFullYear()}`;
  assert.equal(header(kit({}).body).date, want);
  assert.ok(want === '05.03.2025' || want === '06.03.2025', want);
});

test('sheet parts: page rule first, the heading inside the table head that repeats on each sheet, the footer after the table', () => {
  const k = kit({ name: 'x', segs: [{ name: 'a', min: 5 }] });
  assert.ok(k.css.startsWith('@page{size:A4 portrait;margin:12mm 13mm}*{box-sizing:border-box}'));
  assert.match(k.body, /^<div class="pg"><table><thead><tr><th class="top" colspan="4"><div class="hd">.*<\/div><\/th><\/tr><tr><th>#<\/th>.*<\/thead><tbody>.*<\/tbody><\/table><div class="ft">.*<\/div><\/div>$/);
  assert.match(k.css, /tr\{break-inside:avoid\}/);
  assert.match(k.body, /<div class="ft"><img src="__LOGO__" alt="">הופק בתוכנה החינמית &quot;טיקורה&quot; של זורבק · tikora\.example<\/div>/);
});

test('every range of minutes is isolated left to right', () => {
  const k = kit({ name: 'x', segs: [{ name: 'פתיחה', min: 5 }, { name: 'א-ב', min: 7.5 }] });
  assert.deepEqual([...k.body.matchAll(/<td class="c">(<bdi[^<]*<\/bdi>)<\/td>/g)].map((m) => m[1]),
    ['<bdi dir="ltr">0\u20135</bdi>', '<bdi dir="ltr">5\u201312.5</bdi>']);
});
