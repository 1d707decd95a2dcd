#!/usr/bin/env python3
"""The lesson-plan sheet saved as a PDF through /api/pdf (request to reply: the job, the name,
the headless browser run, the checks, the move into place), against a bare headless Chromium
print of the same /kit page (the browser found on PATH with only the switches it needs), in one
run, the two taking turns. Prints both medians and their ratio; never fails on time.

    python3 bench/pdf_bench.py [path/to/tikora] [runs]

Run as root it puts itself in a network namespace of its own, so the host it starts has
127.0.0.1:47925 to itself even while other hosts run on the machine."""
import json, os, re, shutil, statistics, subprocess, sys, tempfile, time

from benchhost import PORT, own_network, request, stand_ins, start_host

args = [a for a in sys.argv[1:] if not a.startswith("--")]
prog = os.path.abspath(args[0] if args else "build/release/tikora")
runs = int(args[1]) if len(args) > 1 else 10
own_network()

browser = next((shutil.which(n) for n in ("microsoft-edge-stable", "microsoft-edge", "chromium", "chromium-browser",
                                          "google-chrome-stable", "google-chrome") if shutil.which(n)), None)
if not browser:
    sys.exit("no Chromium-family browser on PATH")

PLAN = {"plan": {"name": "שיעור לדוגמה", "segs": [
    {"name": "חזרה על השיעור הקודם", "min": 5}, {"name": "הסבר החומר החדש", "min": 15},
    {"name": "תרגול בזוגות", "min": 15}, {"name": "סיכום ושאלות", "min": 5}]}}


home = tempfile.mkdtemp(prefix="tikora-pdf-bench-")
host = None
try:
    # Windows are not wanted here: the stand-in records their addresses and hands only the
    # headless runs to the real browser.
    stand_ins(home, {"chromium": f'#!/bin/sh\ncase "$1" in --headless=new) exec {browser} "$@";; esac\n'
                                 f'printf "%s\\n" "$1" >> "$0.calls"\n'})

    env = dict(os.environ, HOME=home, PATH=f"{home}/bin:" + os.environ["PATH"])
    for v in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(v, None)
    host, token = start_host(prog, env)
    auth = {"X-Token": token, "Content-Type": "application/json"}

    # The bare print runs on the page of a job of its own, posted through /api/print.
    request("POST", "/api/print", json.dumps({"data": PLAN, "parts": []}, ensure_ascii=False).encode(), auth)
    calls = f"{home}/bin/chromium.calls"
    for _ in range(5000):
        if os.path.exists(calls) and "job=" in open(calls).read():
            break
        time.sleep(0.002)
    job = re.search(r"job=([0-9a-f]{20})", open(calls).read()).group(1)
    kit = f"http://127.0.0.1:{PORT}/kit?job={job}"
    bare_args = [browser, "--headless=new", "--no-pdf-header-footer"]
    if os.geteuid() == 0:
        bare_args.append("--no-sandbox")

    body = json.dumps({"name": "bench", "data": PLAN, "parts": []}, ensure_ascii=False).encode()
    host_ms, bare_ms, sizes = [], [], set()
    for i in range(runs + 1):  # the first pair warms the disk cache and is not counted
        t0 = time.perf_counter()
        status, reply = request("POST", "/api/pdf", body, auth)
        t1 = time.perf_counter()
        if status != 200:
            sys.exit(f"/api/pdf answered {status}: {reply[:300]!r}")
        path = json.loads(reply)["path"]
        sizes.add(os.path.getsize(path))
        os.remove(path)

        out = f"{home}/bare{i}.pdf"
        t2 = time.perf_counter()
        subprocess.run([*bare_args, f"--print-to-pdf={out}", kit], env=dict(env, HOME=f"{home}/bare-home"),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        t3 = time.perf_counter()
        if not os.path.exists(out) or os.path.getsize(out) < 500:
            sys.exit("the bare print wrote no PDF")
        if i > 0:
            host_ms.append((t1 - t0) * 1000)
            bare_ms.append((t3 - t2) * 1000)

    h, b = statistics.median(host_ms), statistics.median(bare_ms)
    each = lambda xs: ", ".join(f"{x:.0f}" for x in xs)
    print(f"browser: {browser}; PDF of the example lesson plan, {min(sizes)}-{max(sizes)} bytes")
    print(f"/api/pdf (request to reply, file in place): median {h:.0f} ms of {runs} ({each(host_ms)})")
    print(f"bare headless print of the same /kit page:  median {b:.0f} ms of {runs} ({each(bare_ms)})")
    print(f"ratio /api/pdf : bare = {h / b:.2f} (goal <= 1.1)")
finally:
    if host:
        host.kill()
        host.wait()
    shutil.rmtree(home, ignore_errors=True)
