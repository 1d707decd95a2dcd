'use strict';
// Core: the fair shuffle behind random groups, and groups as even as possible.
const test = require('node:test');
const assert = require('node:assert/strict');
const Core = require('./core.js');

// Pearson's statistic of observed counts against one expected count for every cell.
function chiSquare(counts, expected) {
  return counts.reduce((sum, c) => sum + (c - expected) ** 2 / expected, 0);
}

// A source of 32-bit values that plays the given ones in turn, counting the draws.
function played(values) {
  const src = () => {
    src.draws++;
    return values[(src.draws - 1) % values.length];
  };
  src.draws = 0;
  return src;
}

test('the shuffle gives every order of five pupils equally often (chi-square over 60000 draws)', () => {
  const orders = new Map();
  const draws = 60000;
  for (let i = 0; i < draws; i++) {
    const key = Core.shuffle(['a', 'b', 'c', 'd', 'e']).join('');
    orders.set(key, (orders.get(key) || 0) + 1);
  }
  assert.equal(orders.size, 120);
  // 119 degrees of freedom: 200 is passed by chance far less than once in a million runs.
  const chi = chiSquare([...orders.values()], draws / 120);
  assert.ok(chi < 200, `chi-square ${chi.toFixed(1)}`);
});

test('each pupil of thirty lands in each of six groups equally often (chi-square)', () => {
  const pupils = Array.from({ length: 30 }, (_, i) => i);
  const draws = 6000;
  const cells = Array.from({ length: 30 * 6 }, () => 0);
  for (let i = 0; i < draws; i++) {
    Core.groups(pupils, 6, 'count').forEach((g, k) => g.forEach((p) => cells[p * 6 + k]++));
  }
  // 150 degrees of freedom (each pupil's row sums to the draws).
  const chi = chiSquare(cells, draws / 6);
  assert.ok(chi < 240, `chi-square ${chi.toFixed(1)}`);
});

test('a draw from the top of the 32-bit range, which would favour small numbers, is drawn again', () => {
  const TOP = 2 ** 32;
  const cases = [
    // n, values played, the number drawn, draws taken
    { n: 3, values: [TOP - 1, 5], want: 2, draws: 2 },
    { n: 7, values: [TOP - 1, TOP - 3, 13], want: 6, draws: 3 },
    { n: 12, values: [TOP - 4, 25], want: 1, draws: 2 },
    { n: 300, values: [TOP - 1 - (TOP % 300) + 1, 301], want: 1, draws: 2 },
    // The largest value below the cut is taken as it is.
    { n: 3, values: [TOP - 2], want: (TOP - 2) % 3, draws: 1 },
    { n: 1, values: [TOP - 1], want: 0, draws: 1 },
  ];
  for (const c of cases) {
    const src = played(c.values);
    assert.equal(Core.randBelow(c.n, src), c.want, `n ${c.n}`);
    assert.equal(src.draws, c.draws, `draws for n ${c.n}`);
  }
});

test('groups from 1 to 300 pupils: each pupil once, sizes within one, the count asked for', () => {
  for (let count = 1; count <= 300; count++) {
    const pupils = Array.from({ length: count }, (_, i) => i);
    for (let n = Core.GROUPS_MIN; n <= Core.GROUPS_MAX; n++) {
      for (const by of ['count', 'size']) {
        const g = Core.groups(pupils, n, by);
        const what = `${count} pupils, ${n} by ${by}`;
        const want = by === 'count' ? Math.min(n, count) : Math.ceil(count / n);
        assert.equal(g.length, want, what);
        const sizes = g.map((x) => x.length);
        assert.ok(Math.max(...sizes) - Math.min(...sizes) <= 1, `${what}: ${sizes}`);
        assert.ok(Math.min(...sizes) >= 1, `${what}: an empty group`);
        if (by === 'size') assert.ok(Math.max(...sizes) <= n, `${what}: ${sizes}`);
        const seen = new Array(count).fill(0);
        g.flat().forEach((p) => seen[p]++);
        assert.ok(g.flat().length === count && seen.every((x) => x === 1), `${what}: a pupil missing or twice`);
      }
    }
  }
});

test('no pupils make no groups; the list given is left as it was', () => {
  assert.deepEqual(Core.groups([], 4, 'count'), []);
  assert.deepEqual(Core.groups(null, 4, 'size'), []);
  const list = ['a', 'b', 'c', 'd'];
  Core.groups(list, 2, 'count');
  assert.deepEqual(list, ['a', 'b', 'c', 'd']);
});
