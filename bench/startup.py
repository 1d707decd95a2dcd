#!/usr/bin/env python3
"""Start-up and idle figures of the built host: time from exec to the first successful
/api/ping, the main page's size and the time to serve it, and the resident memory when idle.

    python3 bench/startup.py [path/to/tikora] [runs]

Prints figures; never fails on time. Each run uses a fresh HOME and a recording stand-in for
the browser, so no window opens."""
import http.client, os, re, shutil, signal, statistics, subprocess, sys, tempfile, time

prog = sys.argv[1] if len(sys.argv) > 1 else "build/release/tikora"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
PORT = 47925


def get(path, headers=None, method="GET"):
    c = http.client.HTTPConnection("127.0.0.1", PORT, timeout=2)
    c.request(method, path, body="{}" if method == "POST" else None,
              headers={"Host": f"127.0.0.1:{PORT}", **(headers or {})})
    r = c.getresponse()
    body = r.read()
    c.close()
    return r.status, body


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


startups, serves, rss, size = [], [], [], 0
for _ in range(runs):
    home = tempfile.mkdtemp(prefix="tikora-bench-")
    os.makedirs(f"{home}/bin")
    with open(f"{home}/bin/chromium", "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(f"{home}/bin/chromium", 0o755)
    env = dict(os.environ, HOME=home, PATH=f"{home}/bin:" + os.environ["PATH"])
    env.pop("XDG_CONFIG_HOME", None)
    t0 = time.perf_counter()
    p = subprocess.Popen([prog], env=env)
    token = None
    while True:
        try:
            if token is None:
                status, page = get("/")
                token = re.search(rb'var TOKEN = "([0-9a-f]+)"', page).group(1).decode()
            status, _ = get("/api/ping", {"X-Token": token}, "POST")
            if status == 200:
                break
        except (ConnectionError, OSError):
            time.sleep(0.001)
    startups.append((time.perf_counter() - t0) * 1000)
    for _ in range(20):
        t1 = time.perf_counter()
        status, page = get("/")
        serves.append((time.perf_counter() - t1) * 1000)
    size = len(page)
    time.sleep(1)
    rss.append(rss_kib(p.pid))
    p.send_signal(signal.SIGKILL)
    p.wait()
    shutil.rmtree(home, ignore_errors=True)
    time.sleep(0.2)

print(f"exec to first /api/ping: median {statistics.median(startups):.1f} ms, max {max(startups):.1f} ms ({runs} runs; includes the first page fetch for the token)")
print(f"main page: {size} bytes; served in median {statistics.median(serves):.2f} ms, p99 {sorted(serves)[int(len(serves) * 0.99) - 1]:.2f} ms")
print(f"resident memory when idle: median {statistics.median(rss) / 1024:.1f} MiB")
