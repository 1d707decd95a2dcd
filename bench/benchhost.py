"""What the Python benchmarks share: a network of their own as root, requests to the host on
127.0.0.1:47925, and the host started as a user starts it, with do-nothing stand-ins for the
desktop programs first on PATH."""
import http.client, os, re, shutil, subprocess, sys, time

PORT = 47925


def own_network():
    """As root, runs this script again in a network namespace of its own with loopback up, so
    the host it starts has the fixed port to itself while other hosts run on the machine."""
    if os.geteuid() == 0 and not os.environ.get("TIKORA_BENCH_NETNS") and shutil.which("unshare"):
        env = dict(os.environ, TIKORA_BENCH_NETNS="1")
        os.execvpe("unshare", ["unshare", "--net", sys.executable, *sys.argv], env)
    if os.environ.get("TIKORA_BENCH_NETNS"):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)


def request(method, path, body=None, headers=None):
    c = http.client.HTTPConnection("127.0.0.1", PORT, timeout=300)
    c.request(method, path, body=body, headers={"Host": f"127.0.0.1:{PORT}", **(headers or {})})
    r = c.getresponse()
    data = r.read()
    c.close()
    return r.status, data


def stand_ins(home, scripts=None):
    """Writes home/bin/{chromium,xdg-open,gdbus}: the given script texts, else `exit 0`."""
    os.makedirs(f"{home}/bin", exist_ok=True)
    for fake in ("chromium", "xdg-open", "gdbus"):
        with open(f"{home}/bin/{fake}", "w") as f:
            f.write((scripts or {}).get(fake, "#!/bin/sh\nexit 0\n"))
        os.chmod(f"{home}/bin/{fake}", 0o755)


def start_host(prog, env):
    """Starts the host and waits until its page answers; returns the process and its token."""
    host = subprocess.Popen([prog], env=env)
    for _ in range(5000):
        try:
            _, page = request("GET", "/")
            return host, re.search(rb'var TOKEN = "([0-9a-f]+)"', page).group(1).decode()
        except (ConnectionError, OSError, AttributeError):
            time.sleep(0.002)
    host.kill()
    sys.exit("the host did not answer")
