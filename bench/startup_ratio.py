#!/usr/bin/env python3
"""Start-up of the program against the smallest server of the same HTTP library, in one
interleaved run: exec to the first answered /alive, the threads it has by then, and its
proportional memory (PSS) when idle a second later; then, for the program, its PSS a second
after it served the main page once, as it is once its window has loaded. A second anchor is that server linked to
libcurl and calling it at start. Medians with min–max; never fails on time.

    python3 bench/startup_ratio.py [path/to/tikora] [runs]     (as root in a network of its own)

The anchors are built with the release preset (targets tikora_bench_min_server and
tikora_bench_min_server_curl)."""
import http.client, os, shutil, statistics, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchhost import PORT, own_network, stand_ins  # noqa: E402

own_network()
prog = sys.argv[1] if len(sys.argv) > 1 else "build/release/tikora"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
bench = os.path.join(os.path.dirname(prog), "bench")
KINDS = [("program", prog), ("minimal server", f"{bench}/tikora_bench_min_server"),
         ("minimal + libcurl", f"{bench}/tikora_bench_min_server_curl")]


def get(path):
    """The status of one GET, its body read whole; None when nothing answers."""
    try:
        c = http.client.HTTPConnection("127.0.0.1", PORT, timeout=1)
        c.request("GET", path, headers={"Host": f"127.0.0.1:{PORT}"})
        r = c.getresponse()
        r.read()
        c.close()
        return r.status
    except OSError:
        return None


def alive():
    return get("/alive") in (200, 204)


def pss_kib(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def one(path):
    home = tempfile.mkdtemp(prefix="tikora-start-")
    stand_ins(home)
    env = dict(os.environ, HOME=home, PATH=f"{home}/bin:" + os.environ["PATH"])
    for v in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(v, None)
    t0 = time.perf_counter()
    p = subprocess.Popen([path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not alive():
        if p.poll() is not None:
            sys.exit(f"{path} ended with {p.returncode}")
    ms = (time.perf_counter() - t0) * 1000
    threads = len(os.listdir(f"/proc/{p.pid}/task"))
    time.sleep(1)
    pss = pss_kib(p.pid) / 1024
    served = None
    if path == prog and get("/") == 200:
        time.sleep(1)
        served = pss_kib(p.pid) / 1024
    p.kill()
    p.wait()
    shutil.rmtree(home, ignore_errors=True)
    time.sleep(0.1)
    return ms, threads, pss, served


got = {k: [] for k, _ in KINDS}
for r in range(runs):
    order = KINDS if r % 2 == 0 else KINDS[::-1]
    for name, path in order:
        got[name].append(one(path))


def rng(xs, f="{:.1f}"):
    return f"{f.format(statistics.median(xs))} ({f.format(min(xs))}–{f.format(max(xs))})"


print(f"{runs} runs each, interleaved")
base = got["minimal server"]
for name, _ in KINDS:
    rows = got[name]
    ms = [x[0] for x in rows]
    ratio = [x[0] / b[0] for x, b in zip(rows, base)]
    pss = [x[2] for x in rows]
    print(f"  {name:18} exec to first /alive {rng(ms)} ms, ratio to the minimal server {rng(ratio, '{:.2f}')}× (goal ≤ 1.3×); "
          f"threads then {rng([x[1] for x in rows], '{:.0f}')}; idle PSS {rng(pss, '{:.2f}')} MiB (goal ≤ 2.5 MiB)")
    served = [x[3] for x in rows if x[3] is not None]
    if served:
        print(f"  {'':18} idle PSS after serving the main page once {rng(served, '{:.2f}')} MiB")
