'use strict';
// A small seeded random generator for the fuzz runs, so that a failure repeats; FUZZ_SEED picks
// another run.
function rng(seed) {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13; s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5; s >>>= 0;
    return s / 4294967296;
  };
}

module.exports = { rng, SEED: Number(process.env.FUZZ_SEED) || 20261219 };
