// Decoding request bodies that are one object of many members: the time of the host's decoding
// (scan, then tree) for 10k, 100k and 1M members, beside nlohmann's own parser into its sorted
// map for the same text. Prints figures; never fails on time.
//
//   tikora_bench_json_objects [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/api.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double bestMs(int runs, F f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

// {"member0":0,"member1":1,...}: names and values of the length a data document's ids have.
std::string object(int members) {
  std::string s = "{";
  for (int i = 0; i < members; ++i) {
    if (i) s += ',';
    s += "\"member" + std::to_string(i) + "\":" + std::to_string(i);
  }
  return s + "}";
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each size as soon as it is measured
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::printf("%10s %10s %14s %12s %16s\n", "members", "MB", "decodeBody ms", "ns/member", "nlohmann map ms");
  for (int members : {10000, 100000, 1000000}) {
    const std::string body = object(members);
    ApiRequest req;
    req.method = "POST";
    req.body = body;
    std::size_t got = 0;
    double ours = bestMs(runs, [&] {
      auto v = decodeBody(req);
      got = v ? v->size() : 0;
    });
    if (got != static_cast<std::size_t>(members)) {
      std::fprintf(stderr, "decoded %zu members of %d\n", got, members);
      return 1;
    }
    double theirs = bestMs(runs, [&] { got = nlohmann::json::parse(body).size(); });
    std::printf("%10d %10.1f %14.1f %12.0f %16.1f\n", members, static_cast<double>(body.size()) / 1e6, ours,
                ours * 1e6 / members, theirs);
  }
}
