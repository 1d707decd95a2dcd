#!/usr/bin/env python3
"""A large Word document (about 200 pages in LibreOffice: headings, paragraphs, a 1,000-row table,
20 pictures) built by the host through /api/docx and by an equivalent python-docx script of ours,
in one run.
Prints both times, their ratio and the host's peak resident memory.

    python3 bench/docx_bench.py [path/to/tikora] [runs] [--row-cells]

Our python-docx script reaches a new row's cells through the row's own elements, in linear time;
--row-cells also times it once with the public Row.cells, which walks the whole table each time.

Run as root it puts itself in a network namespace of its own, so the host it starts has
127.0.0.1:47925 to itself even while other hosts run on the machine. python-docx comes from
Debian's python3-docx and runs under /usr/bin/python3. Prints figures; never fails on time."""
import base64, json, os, shutil, signal, statistics, struct, subprocess, sys, tempfile, time, zlib

from benchhost import own_network, request, stand_ins, start_host

args = [a for a in sys.argv[1:] if not a.startswith("--")]
row_cells = "--row-cells" in sys.argv
prog = os.path.abspath(args[0] if args else "build/release/tikora")
runs = int(args[1]) if len(args) > 1 else 3
own_network()

WORDS = ("שיעור תלמידים כיתה מורה לוח זמן שאלה תשובה ספר מחברת הפסקה צלצול חשבון מדעים "
         "היסטוריה גאוגרפיה אנגלית ספרות תרגיל בדיקה ציון עבודה קבוצה דיון סיכום").split()


def words(seed, n):
    return " ".join(WORDS[(seed * 7 + i * 13) % len(WORDS)] for i in range(n))


def picture(seed, w=320, h=240):
    rows = bytearray()
    x = seed * 2654435761 & 0xFFFFFFFF
    for yy in range(h):
        rows.append(0)
        for xx in range(w):
            x = (x * 1103515245 + 12345) & 0xFFFFFFFF
            n = (x >> 24) & 0x1F
            rows += bytes(((xx + seed * 40) % 256 ^ n, (yy * 2) % 256 ^ n, (seed * 30) % 256))

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b""))


def description():
    blocks, pics = [], 0
    for ch in range(1, 73):
        blocks.append({"t": "h1", "runs": [{"text": f"פרק {ch}: " + words(ch, 3)}]})
        for sec in range(1, 4):
            blocks.append({"t": "h2", "runs": [{"text": f"סעיף {ch}.{sec} " + words(sec, 2)}]})
            for p in range(4):
                s = ch * 100 + sec * 10 + p
                blocks.append({"t": "p", "runs": [
                    {"text": words(s, 3) + " ", "b": True, "color": "1F4E79"},
                    {"text": words(s + 1, 45) + "\n" + words(s + 2, 25), "size": 12},
                ]})
        if ch % 3 == 0 and pics < 20:
            pics += 1
            img = "data:image/png;base64," + base64.b64encode(picture(pics)).decode()
            blocks.append({"t": "p", "align": "center", "runs": [{"img": img, "w": 320, "h": 240}]})
        blocks.append({"t": "break"})
    rows = [[{"paras": [[{"text": t, "b": True}]], "shade": "DDDDDD"} for t in ("מספר", "שם", "כיתה", "ציון")]]
    for i in range(1, 1001):
        rows.append([{"paras": [[{"text": str(i)}]]}, {"paras": [[{"text": words(i, 2)}]]},
                     {"paras": [[{"text": "ז" + str(i % 4 + 1)}]]}, {"paras": [[{"text": str(55 + i % 45)}]]}])
    blocks.append({"t": "h1", "runs": [{"text": "נספח: ציונים"}]})
    blocks.append({"t": "table", "head": True, "border": "dashed", "widths": [15, 45, 20, 20], "rows": rows})
    return {"name": "bench", "doc": {"title": "מסמך גדול", "credit": "נוצר בטיקורה", "blocks": blocks}}


PYDOCX = r"""
import base64, io, json, sys, time
import docx
from docx.shared import Pt, RGBColor
from docx.table import _Cell
req = json.load(open(sys.argv[1], encoding="utf-8"))
t0 = time.perf_counter()
d = docx.Document()
d.core_properties.title = req["doc"]["title"]
d.sections[0].footer.paragraphs[0].add_run(req["doc"]["credit"]).font.size = Pt(9)

def runs(p, rs):
    for r in rs:
        if r.get("img"):
            data = base64.b64decode(r["img"].split(",", 1)[1])
            p.add_run().add_picture(io.BytesIO(data), width=Pt(r["w"]), height=Pt(r["h"]))
            continue
        run = p.add_run(r.get("text", ""))
        run.bold = r.get("b", False)
        if r.get("color"):
            run.font.color.rgb = RGBColor.from_string(r["color"])
        if r.get("size"):
            run.font.size = Pt(r["size"])

for b in req["doc"]["blocks"]:
    t = b["t"]
    if t in ("h1", "h2"):
        runs(d.add_heading(level=int(t[1])), b["runs"])
    elif t == "p":
        runs(d.add_paragraph(), b["runs"])
    elif t == "break":
        d.add_page_break()
    elif t == "table":
        table = d.add_table(rows=0, cols=len(b["rows"][0]))
        table.style = "Table Grid"
        for row in b["rows"]:
            # Row.cells walks the whole table on every call (quadratic in the rows); the row's own
            # cell elements give the same cells in linear time.
            if sys.argv[3] == "row-cells":
                cells = table.add_row().cells
            else:
                cells = [_Cell(tc, table) for tc in table.add_row()._tr.tc_lst]
            for k, c in enumerate(row):
                p = cells[k].paragraphs[0]
                for para in c["paras"]:
                    runs(p, para)
d.save(sys.argv[2])
print(time.perf_counter() - t0)
"""


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


home = tempfile.mkdtemp(prefix="tikora-docx-bench-")
try:
    stand_ins(home)
    desc = description()
    body = json.dumps(desc, ensure_ascii=False).encode()
    with open(f"{home}/request.json", "wb") as f:
        f.write(body)

    env = dict(os.environ, HOME=home, PATH=f"{home}/bin:" + os.environ["PATH"])
    env.pop("XDG_CONFIG_HOME", None)
    host, token = start_host(prog, env)
    idle = status_kib(host.pid, "VmRSS")

    host_ms, peaks, docx_size = [], [], 0
    for _ in range(runs):
        t0 = time.perf_counter()
        status, reply = request("POST", "/api/docx", body, {"X-Token": token, "Content-Type": "application/json"})
        host_ms.append((time.perf_counter() - t0) * 1000)
        if status != 200:
            sys.exit(f"/api/docx answered {status}: {reply[:200]!r}")
        docx_size = os.path.getsize(json.loads(reply)["path"])
        peaks.append(status_kib(host.pid, "VmHWM"))
    host.send_signal(signal.SIGKILL)
    host.wait()

    def pydocx(out, mode):
        run = subprocess.run(["/usr/bin/python3", "-c", PYDOCX, f"{home}/request.json", out, mode],
                             check=True, capture_output=True, text=True)
        return float(run.stdout.strip().splitlines()[-1]) * 1000

    py_ms = [pydocx(f"{home}/py{i}.docx", "linear") for i in range(runs)]
    py_size = os.path.getsize(f"{home}/py0.docx")
    slow_ms = pydocx(f"{home}/slow.docx", "row-cells") if row_cells else None

    blocks = desc["doc"]["blocks"]
    print(f"document: {len(blocks)} blocks, a 1,000-row table, 20 pictures; request {len(body) / 2**20:.1f} MiB; "
          f"docx {docx_size / 2**20:.1f} MiB from the host, {py_size / 2**20:.1f} MiB from python-docx")
    h, p = statistics.median(host_ms), statistics.median(py_ms)
    each = lambda xs: ", ".join(f"{x:.0f}" for x in xs)
    print(f"/api/docx (request to reply, file written): median {h:.0f} ms of {runs} ({each(host_ms)})")
    print(f"python-docx (build and save, after imports): median {p:.0f} ms of {runs} ({each(py_ms)})")
    print(f"ratio: python-docx takes {p / h:.1f} times as long")
    if slow_ms is not None:
        print(f"python-docx with Row.cells: {slow_ms:.0f} ms, {slow_ms / h:.1f} times as long as /api/docx")
    print(f"host resident memory: {idle / 1024:.1f} MiB idle, peak {peaks[0] / 1024:.1f} MiB after the first "
          f"request, {peaks[-1] / 1024:.1f} MiB after {runs}")
finally:
    shutil.rmtree(home, ignore_errors=True)
