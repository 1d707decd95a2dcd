'use strict';
// Core: durations, times of day, Gregorian and Hebrew dates. Every date here is built in
// local time, so the cases hold in any time zone (run them under several TZ values).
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

// ---------- pad, nice, planTotal ----------

table('pad', [[0, '00'], [5, '05'], [9, '09'], [10, '10'], [59, '59'], [99, '99'], [100, '100']],
  (n, want) => assert.equal(Core.pad(n), want));

table('nice', [
  [40, 40], [2.5, 2.5], [7.25, 7.3], [1.25, 1.3], [2.25, 2.3], [3.5, 3.5], [12.34, 12.3],
  [12.35, 12.4], [0, 0], [0.04, 0], [0.05, 0.1], [5, 5], [8, 8], [239.99, 240]
], (m, want) => {
  assert.equal(Core.nice(m), want);
  assert.equal(String(Core.nice(m)), String(want));
});

test('nice: default number-to-text form, never a trailing .0', () => {
  assert.equal('' + Core.nice(5.0), '5');
  assert.equal('' + Core.nice(40.04), '40');
  assert.equal(Core.nice(1.25) + ' דקות', '1.3 דקות');
});

table('planTotal', [
  ['segments of 2.5, 5 and 0.5', { segs: [{ min: 2.5 }, { min: 5 }, { min: 0.5 }] }, 8],
  ['unrounded', { segs: [{ min: 1.25 }, { min: 2.25 }] }, 3.5],
  ['fractions kept', { segs: [{ min: 0.5 }, { min: 0.75 }] }, 1.25],
  ['no segments', { segs: [] }, 0],
  ['segs missing', {}, 0],
  ['segs not an array', { segs: 'abc' }, 0],
  ['null plan', null, 0],
  ['absent plan', undefined, 0]
], (label, p, want) => assert.equal(Core.planTotal(p), want));

test('planTotal of the demo plan is 40', () => {
  assert.equal(Core.planTotal(Core.demoPlan()), 40);
});

// ---------- fmt, fmtMs ----------

table('fmt', [
  [[0], '00:00'],
  [[59], '00:59'],
  [[59.5], '01:00'],
  [[59.4], '00:59'],
  [[0.5], '00:01'],
  [[0.49], '00:00'],
  [[60], '01:00'],
  [[65], '01:05'],
  [[600], '10:00'],
  [[3599], '59:59'],
  [[3599.5], '1:00:00'],
  [[3600], '1:00:00'],
  [[3661], '1:01:01'],
  [[5999.6], '1:40:00'],
  [[36000], '10:00:00'],
  [[359999], '99:59:59'],
  [[360000], '100:00:00'],
  [[-3], '00:00'],
  [[-0.4], '00:00'],
  [[-0.5], '00:00'],
  [[NaN], '00:00'],
  [[undefined], '00:00'],
  [[65, true], '0:01:05'],
  [[0, true], '0:00:00'],
  [[3600, true], '1:00:00'],
  [[65, false], '01:05']
], (args, want) => assert.equal(Core.fmt(...args), want));

table('fmtMs', [
  [0, '00:00.00'],
  [9, '00:00.00'],
  [10, '00:00.01'],
  [999, '00:00.99'],
  [1000, '00:01.00'],
  [5000, '00:05.00'],
  [86400, '01:26.40'],
  [59999, '00:59.99'],
  [60000, '01:00.00'],
  [3599999, '59:59.99'],
  [3600000, '1:00:00.00'],
  [123456.7, '02:03.45'],
  [-1, '00:00.00'],
  [-5000, '00:00.00'],
  [NaN, '00:00.00']
], (ms, want) => assert.equal(Core.fmtMs(ms), want));

// ---------- secsUntil ----------

// 10:30:20 local time on 5 March 2025.
const NOW = new Date(2025, 2, 5, 10, 30, 20);

table('secsUntil at 10:30:20', [
  ['10:30', 86380],
  ['10:31', 40],
  ['11:00', 1780],
  ['11:30', 3580],
  ['9:05', 81280],
  ['09:05', 81280],
  ['0:00', 48580],
  ['00:00', 48580],
  ['23:59', 48520],
  ['10:30 ', 86380],
  [' 11:00', 1780],
  ['\t 11:00 \n', 1780],
  ['12:00', 5380],
  ['22:30', 43180],
  ['9.05', null],
  ['9:5', null],
  ['09:5', null],
  ['24:00', null],
  ['23:60', null],
  ['99:00', null],
  ['111:00', null],
  ['11:000', null],
  ['1100', null],
  ['11 :00', null],
  ['11: 00', null],
  [':30', null],
  ['11:', null],
  ['', null],
  ['   ', null],
  ['abc', null],
  ['-1:00', null],
  ['+9:05', null],
  ['\u0661\u0661:\u0660\u0660', null],
  ['\uff11\uff11:\uff10\uff10', null],
  ['11:00:00', null],
  ['11:00pm', null]
], (hhmm, want) => assert.equal(Core.secsUntil(hhmm, NOW), want));

test('secsUntil: a time that is exactly now counts for tomorrow', () => {
  assert.equal(Core.secsUntil('10:30', new Date(2025, 2, 5, 10, 30, 0)), 86400);
});

test('secsUntil: rounds to whole seconds', () => {
  assert.equal(Core.secsUntil('10:31', new Date(2025, 2, 5, 10, 30, 20, 600)), 39);
  assert.equal(Core.secsUntil('10:31', new Date(2025, 2, 5, 10, 30, 20, 400)), 40);
  assert.equal(Core.secsUntil('10:31', new Date(2025, 2, 5, 10, 30, 20, 500)), 40);
  assert.equal(Core.secsUntil('10:30', new Date(2025, 2, 5, 10, 30, 0, 1)), 86400);
});

test('secsUntil: just before midnight', () => {
  const late = new Date(2025, 2, 5, 23, 59, 30);
  assert.equal(Core.secsUntil('0:00', late), 30);
  assert.equal(Core.secsUntil('23:59', late), 86370);
  assert.equal(Core.secsUntil('0:01', late), 90);
});

test('secsUntil: values that are not text give null', () => {
  for (const v of [null, undefined, 1100, 11, {}, ['11:00']]) {
    assert.equal(Core.secsUntil(v, NOW), null);
  }
});

test('secsUntil: now as milliseconds, and the current time by default', () => {
  assert.equal(Core.secsUntil('11:00', NOW.getTime()), 1780);
  const s = Core.secsUntil('12:00');
  assert.ok(Number.isInteger(s) && s >= 1 && s <= 86400, String(s));
});

// ---------- gem ----------

table('gem', [
  [[1], 'א׳'],
  [[2], 'ב׳'],
  [[9], 'ט׳'],
  [[10], 'י׳'],
  [[11], 'י״א'],
  [[14], 'י״ד'],
  [[15], 'ט״ו'],
  [[16], 'ט״ז'],
  [[17], 'י״ז'],
  [[19], 'י״ט'],
  [[20], 'כ׳'],
  [[21], 'כ״א'],
  [[29], 'כ״ט'],
  [[30], 'ל׳'],
  [[100], 'ק׳'],
  [[115], 'קט״ו'],
  [[116], 'קט״ז'],
  [[270], 'ר״ע'],
  [[300], 'ש׳'],
  [[400], 'ת׳'],
  [[500], 'ת״ק'],
  [[515], 'תקט״ו'],
  [[786], 'תשפ״ו'],
  [[900], 'תת״ק'],
  [[999], 'תתקצ״ט'],
  [[15.9], 'ט״ו'],
  [[5785, true], 'תשפ״ה'],
  [[5786, true], 'תשפ״ו'],
  [[5784, true], 'תשפ״ד'],
  [[5800, true], 'ת״ת'],
  [[5015, true], 'ט״ו'],
  [[786, true], 'תשפ״ו'],
  [[5786.7, true], 'תשפ״ו']
], (args, want) => assert.equal(Core.gem(...args), want));

test('gem uses the geresh U+05F3 and gershayim U+05F4 and no final letter forms', () => {
  assert.equal(Core.gem(1), '\u05d0\u05f3');
  assert.equal(Core.gem(11), '\u05d9\u05f4\u05d0');
  for (let n = 1; n <= 999; n++) {
    const s = Core.gem(n);
    assert.doesNotMatch(s, /[\u05da\u05dd\u05df\u05e3\u05e5'"]/, String(n));
    const marks = s.match(/[\u05f3\u05f4]/g);
    assert.equal(marks.length, 1, String(n));
    if (s.length === 2) assert.equal(s[1], '\u05f3', String(n));
    else assert.equal(s[s.length - 2], '\u05f4', String(n));
  }
});

test('gem: numbers it has no text for do not fail', () => {
  assert.equal(Core.gem(0), '');
  assert.equal(typeof Core.gem(5786), 'string');
  assert.equal(Core.gem(NaN), '');
});

// ---------- ymd, gDate, dayName ----------

table('ymd and gDate', [
  [[2026, 2, 5], '2026-03-05', '5.3.2026'],
  [[2025, 11, 31], '2025-12-31', '31.12.2025'],
  [[2025, 0, 1], '2025-01-01', '1.1.2025'],
  [[2024, 1, 29], '2024-02-29', '29.2.2024'],
  [[2025, 9, 10], '2025-10-10', '10.10.2025'],
  [[999, 6, 4], '999-07-04', '4.7.999']
], (ymdArgs, wantYmd, wantG) => {
  const [y, m, d] = ymdArgs;
  for (const [h, mi, s, ms] of [[0, 0, 0, 0], [12, 0, 0, 0], [23, 59, 59, 999]]) {
    const date = new Date(y, m, d, h, mi, s, ms);
    assert.equal(Core.ymd(date), wantYmd);
    assert.equal(Core.gDate(date), wantG);
  }
});

test('ymd, gDate, dayName, heDate default to now', () => {
  const same = (f) => {
    for (let i = 0; i < 3; i++) {
      const a = f(new Date()), b = f(), c = f(new Date());
      if (a === c) return assert.equal(b, a);
    }
    assert.fail('the date kept changing');
  };
  same(Core.ymd);
  same(Core.gDate);
  same(Core.dayName);
  same(Core.heDate);
  assert.match(Core.ymd(), /^\d{4}-\d\d-\d\d$/);
});

test('dayName: a full week from Sunday 1 March 2026', () => {
  const want = ['יום ראשון', 'יום שני', 'יום שלישי', 'יום רביעי', 'יום חמישי', 'יום שישי', 'יום שבת'];
  for (let i = 0; i < 7; i++) {
    assert.equal(Core.dayName(new Date(2026, 2, 1 + i, 12)), want[i]);
    assert.equal(Core.dayName(new Date(2026, 2, 1 + i, 0, 0, 0)), want[i]);
    assert.equal(Core.dayName(new Date(2026, 2, 1 + i, 23, 59, 59)), want[i]);
  }
  assert.equal(Core.dayName(new Date(2026, 2, 5)), 'יום חמישי');
});

// ---------- heDate ----------

const DAY_LETTERS = ['', 'א׳', 'ב׳', 'ג׳', 'ד׳', 'ה׳', 'ו׳', 'ז׳', 'ח׳', 'ט׳', 'י׳',
  'י״א', 'י״ב', 'י״ג', 'י״ד', 'ט״ו', 'ט״ז', 'י״ז', 'י״ח', 'י״ט', 'כ׳',
  'כ״א', 'כ״ב', 'כ״ג', 'כ״ד', 'כ״ה', 'כ״ו', 'כ״ז', 'כ״ח', 'כ״ט', 'ל׳'];

test('gem of every day number', () => {
  for (let d = 1; d <= 30; d++) assert.equal(Core.gem(d), DAY_LETTERS[d]);
});

// 5784 is a leap year of 383 days from 16 September 2023; 5785 a common year of 355 days.
const YEARS = [
  {
    year: 'תשפ״ד', start: [2023, 8, 16], months: [
      ['תשרי', 30], ['חשון', 29], ['כסלו', 29], ['טבת', 29], ['שבט', 30], ['אדר א׳', 30],
      ['אדר ב׳', 29], ['ניסן', 30], ['אייר', 29], ['סיון', 30], ['תמוז', 29], ['אב', 30], ['אלול', 29]]
  },
  {
    year: 'תשפ״ה', start: [2024, 9, 3], months: [
      ['תשרי', 30], ['חשון', 30], ['כסלו', 30], ['טבת', 29], ['שבט', 30], ['אדר', 29],
      ['ניסן', 30], ['אייר', 29], ['סיון', 30], ['תמוז', 29], ['אב', 30], ['אלול', 29]]
  }
];

for (const y of YEARS) {
  test('heDate: every day of the year ' + y.year, () => {
    const [gy, gm, gd] = y.start;
    let i = 0;
    for (const [month, length] of y.months) {
      for (let day = 1; day <= length; day++, i++) {
        const want = DAY_LETTERS[day] + ' ' + month + ' ' + y.year;
        assert.equal(Core.heDate(new Date(gy, gm, gd + i, 12)), want);
      }
    }
    assert.equal(i, y.year === 'תשפ״ד' ? 383 : 355);
  });
}

table('heDate: known dates', [
  [[2023, 8, 16], 'א׳ תשרי תשפ״ד'],
  [[2024, 1, 10], 'א׳ אדר א׳ תשפ״ד'],
  [[2024, 2, 10], 'ל׳ אדר א׳ תשפ״ד'],
  [[2024, 2, 11], 'א׳ אדר ב׳ תשפ״ד'],
  [[2024, 2, 24], 'י״ד אדר ב׳ תשפ״ד'],
  [[2024, 3, 23], 'ט״ו ניסן תשפ״ד'],
  [[2024, 9, 2], 'כ״ט אלול תשפ״ד'],
  [[2024, 9, 3], 'א׳ תשרי תשפ״ה'],
  [[2024, 11, 26], 'כ״ה כסלו תשפ״ה'],
  [[2025, 2, 1], 'א׳ אדר תשפ״ה'],
  [[2025, 2, 14], 'י״ד אדר תשפ״ה'],
  [[2025, 3, 13], 'ט״ו ניסן תשפ״ה'],
  [[2025, 8, 22], 'כ״ט אלול תשפ״ה'],
  [[2025, 8, 23], 'א׳ תשרי תשפ״ו'],
  [[2026, 2, 5], 'ט״ז אדר תשפ״ו'],
  [[2026, 8, 12], 'א׳ תשרי תשפ״ז']
], (ymdArgs, want) => {
  const [y, m, d] = ymdArgs;
  assert.equal(Core.heDate(new Date(y, m, d, 12)), want);
});

test('heDate changes at local midnight, with no sunset rule', () => {
  assert.equal(Core.heDate(new Date(2025, 8, 22, 23, 59, 59, 999)), 'כ״ט אלול תשפ״ה');
  assert.equal(Core.heDate(new Date(2025, 8, 22, 19, 0)), 'כ״ט אלול תשפ״ה');
  assert.equal(Core.heDate(new Date(2025, 8, 23, 0, 0, 0, 0)), 'א׳ תשרי תשפ״ו');
});

test('heDate accepts milliseconds', () => {
  assert.equal(Core.heDate(new Date(2025, 8, 23, 12).getTime()), 'א׳ תשרי תשפ״ו');
});

// Stand-ins for the browser's date formatting, swapped in for one call.
function withFormat(make, fn) {
  const real = Intl.DateTimeFormat;
  Intl.DateTimeFormat = make;
  try { return fn(); } finally { Intl.DateTimeFormat = real; }
}

function fakeParts(parts) {
  return function () { return { formatToParts: () => parts }; };
}

test('heDate gives "" when the formatting raises an error', () => {
  assert.equal(Core.heDate(new Date(NaN)), '');
  assert.equal(Core.heDate('not a date'), '');
  withFormat(function () { throw new RangeError('no hebrew calendar'); }, () => {
    assert.equal(Core.heDate(new Date(2025, 8, 23)), '');
  });
  withFormat(fakeParts(null), () => {
    assert.equal(Core.heDate(new Date(2025, 8, 23)), '');
  });
  assert.equal(Core.heDate(new Date(2025, 8, 23, 12)), 'א׳ תשרי תשפ״ו');
});

table('heDate with other parts from the formatting', [
  ['relatedYear instead of year',
    [{ type: 'day', value: '1' }, { type: 'month', value: 'Tishri' }, { type: 'relatedYear', value: '5786' }],
    'א׳ תשרי תשפ״ו'],
  ['a month name the table does not know',
    [{ type: 'day', value: '3' }, { type: 'month', value: 'Veadar' }, { type: 'year', value: '5784' }],
    'ג׳ Veadar תשפ״ד'],
  ['a month name that names an object member',
    [{ type: 'day', value: '3' }, { type: 'month', value: 'constructor' }, { type: 'year', value: '5784' }],
    'ג׳ constructor תשפ״ד'],
  ['no day',
    [{ type: 'month', value: 'Tishri' }, { type: 'year', value: '5786' }], ''],
  ['day 0',
    [{ type: 'day', value: '0' }, { type: 'month', value: 'Tishri' }, { type: 'year', value: '5786' }], ''],
  ['no year',
    [{ type: 'day', value: '1' }, { type: 'month', value: 'Tishri' }], ''],
  ['year 0',
    [{ type: 'day', value: '1' }, { type: 'month', value: 'Tishri' }, { type: 'year', value: '0' }], ''],
  ['no parts', [], '']
], (label, parts, want) => {
  withFormat(fakeParts(parts), () => assert.equal(Core.heDate(new Date(2025, 8, 23)), want));
});

test('heDate asks for the Hebrew calendar in English with day, long month and year', () => {
  let seen;
  withFormat(function (locale, opts) {
    seen = [locale, opts];
    return { formatToParts: () => [] };
  }, () => Core.heDate(new Date(2025, 8, 23)));
  assert.equal(seen[0], 'en-u-ca-hebrew');
  assert.equal(seen[1].day, 'numeric');
  assert.equal(seen[1].month, 'long');
  assert.equal(seen[1].year, 'numeric');
});
