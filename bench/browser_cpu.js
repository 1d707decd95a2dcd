'use strict';
// The whole browser's CPU time a second (every Chromium process, from /proc) while the main
// page runs a mode, beside a minimal page doing the same visible work, taking turns in one
// headless Chromium. The countdown by default. Medians of the rounds with min–max.
//
//   node bench/browser_cpu.js [--rounds 5] [--seconds 10] [--settle 6] [mode ...]   (as root in a network of its own)
//
// Measuring starts `settle` seconds after the start click. The click wakes the page's audio
// context, which goes back to sleep 4 s after its last sound; from then on until just before the
// end the countdown runs as it does for most of its minutes, and that is the figure.
const { ownNetwork, figure, option } = require('./lib/anchor');

ownNetwork();
const { runModes, MODES } = require('./lib/modes');

async function main() {
  const rounds = option('rounds', 5);
  const seconds = option('seconds', 10);
  const asked = process.argv.slice(2).filter((a) => MODES[a]);
  const modes = asked.length ? asked : ['timer'];
  const out = await runModes(modes, { rounds, seconds, settle: option('settle', 6) * 1000 });
  console.log(`${rounds} rounds of ${seconds} s each side, interleaved`);
  for (const name of modes) {
    const o = out[name];
    console.log(figure(`browser CPU, ${o.what}`, 'ms/s', o.prog.map((m) => m.cpu), o.anchor.map((m) => m.cpu), name === 'timer' ? 2 : null));
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
