'use strict';
// Main-thread time per 100 ms tick and layouts a second of the main page in each running mode,
// beside a minimal page doing the same visible work (bench/lib/minimal.js), taking turns in one
// headless Chromium. Prints the program's figure, the anchor's and their ratio, medians of the
// rounds with min–max; never fails on them.
//
//   node bench/tick.js [--rounds 5] [--seconds 5] [mode ...]     (as root in a network of its own)
//
// Uses build/release/tikora (E2E_PROGRAM names another).
const { ownNetwork, figure, absolute, option } = require('./lib/anchor');

ownNetwork();
const { runModes, MODES } = require('./lib/modes');

// Layouts a second the page may make: one for each change of the digits' text.
const LAYOUT_GOAL = { timer: 2, clock: 2, watch: 12 };

async function main() {
  const rounds = option('rounds', 5);
  const seconds = option('seconds', 5);
  const asked = process.argv.slice(2).filter((a) => MODES[a]);
  const modes = asked.length ? asked : Object.keys(MODES);
  const out = await runModes(modes, { rounds, seconds });
  console.log(`${rounds} rounds of ${seconds} s each side, interleaved`);
  for (const name of modes) {
    const o = out[name];
    const pick = (k) => [o.prog.map((m) => m[k]), o.anchor.map((m) => m[k])];
    console.log(`${name}: ${o.what}`);
    console.log('  ' + figure('main-thread time per tick', 'ms', ...pick('perTick'), 2));
    console.log('  ' + absolute('layouts a second', '/s', ...pick('layouts'), LAYOUT_GOAL[name]));
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
