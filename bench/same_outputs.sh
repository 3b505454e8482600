#!/usr/bin/env bash
# Two builds of the program given the same work, their outputs compared byte
# for byte: a change meant to make the program faster must not change what
# it answers, writes or saves.
#
#   bench/same_outputs.sh <old build dir> <new build dir> [rows per window]
#
# (default 100,000 rows; the build folders hold a `conciliador`). On the
# sample pair and on a generated ledger and statement of that many rows,
# each program runs: the uploads, automatic matching, the undo of one group
# and a manual match of its records again, the undo of every match and a
# second automatic matching. After each step it compares the state reply
# (GET /api/state), the changes since the step before (GET /api/changes,
# without the run's instance id), and at the end both reports (every package
# part but docProps/core.xml, which carries the time of writing) and the
# saved session (every table row, the log without its times).
set -euo pipefail
[[ $# -ge 2 ]] || { echo "usage: $0 <old build> <new build> [rows]" >&2; exit 2; }
exec python3 - "$1" "$2" "${3:-100000}" <<'PY'
import base64, glob, http.client, io, json, os, random, signal, sqlite3, subprocess, sys, tempfile, time, zipfile
from xml.sax.saxutils import escape

old_build, new_build, rows = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), int(sys.argv[3])
work = tempfile.mkdtemp(prefix="same_outputs_")

def column(i):
    s = ""
    i += 1
    while i:
        i, r = divmod(i - 1, 26)
        s = chr(65 + r) + s
    return s

def write_xlsx(path, sheet, header, body):
    strings, index = [], {}
    def sst(text):
        if text not in index:
            index[text] = len(strings)
            strings.append(text)
        return index[text]
    out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>']
    for r, values in enumerate([header] + body, start=1):
        cells = []
        for c, v in enumerate(values):
            ref = f"{column(c)}{r}"
            cells.append(f'<c r="{ref}" t="s"><v>{sst(v)}</v></c>' if isinstance(v, str) else f'<c r="{ref}"><v>{v!r}</v></c>')
        out.append(f'<row r="{r}">{"".join(cells)}</row>')
    out.append("</sheetData></worksheet>")
    shared = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
              f'<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="{len(strings)}" uniqueCount="{len(strings)}">']
    shared += [f"<si><t>{escape(s)}</t></si>" for s in strings] + ["</sst>"]
    ns = "http://schemas.openxmlformats.org"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
        z.writestr("_rels/.rels", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rId1" Type="{ns}/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml", f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<workbook xmlns="{ns}/spreadsheetml/2006/main" xmlns:r="{ns}/officeDocument/2006/relationships">'
            f'<sheets><sheet name="{escape(sheet)}" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rId1" Type="{ns}/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
            f'<Relationship Id="rId2" Type="{ns}/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
        z.writestr("xl/worksheets/sheet1.xml", "".join(out))
        z.writestr("xl/sharedStrings.xml", "".join(shared))

def pair():
    """Four in five statement lines are ledger movements booked 0 to 2 days
    later, half with the ledger's cheque number; some amounts repeat."""
    rng = random.Random(33)
    ledger, moves = [], []
    for i in range(rows):
        day, cents = rng.randrange(0, 360), rng.randrange(100, 50_000_000) if i % 10 else 123_456
        debit, cheque = rng.random() < 0.5, (4400 + i if rng.random() < 0.5 else None)
        d, m = day % 28 + 1, day // 30 + 1
        ledger.append([f"{d:02d}/{m:02d}/2025", 100 + i, f"Pago Proveedor {i % 500} Ch. #{4400 + i}",
                       f"CH-{cheque}" if cheque else "", cents / 100 if debit else 0.0, 0.0 if debit else cents / 100])
        moves.append((day, cents, debit, cheque))
    order = list(range(rows))
    rng.shuffle(order)
    bank = []
    for j in range(rows):
        if j < rows * 8 // 10:
            day, cents, debit, cheque = moves[order[j]]
            day = min(day + rng.randrange(0, 3), 359)
        else:
            day, cents, debit, cheque = rng.randrange(0, 360), rng.randrange(100, 50_000_000), rng.random() < 0.5, None
        d, m = day % 28 + 1, day // 30 + 1
        bank.append([f"{d:02d}/{m:02d}/2025", f"Movimiento {j}", str(cheque) if cheque else "", -cents / 100 if debit else cents / 100])
    lp, bp = os.path.join(work, "Mayor.xlsx"), os.path.join(work, "Extracto.xlsx")
    write_xlsx(lp, "Mayor", ["Fecha", "Asiento", "Concepto", "Nro_Comprobante", "Debe", "Haber"], ledger)
    write_xlsx(bp, "Extracto", ["Fecha", "Concepto", "Comprobante", "Importe"], bank)
    return lp, bp

class Program:
    def __init__(self, name, build, port):
        self.name, self.dir = name, tempfile.mkdtemp(prefix=name + "_", dir=work)
        self.proc = subprocess.Popen([os.path.join(build, "conciliador"), "--no-browser", "--data-dir",
                                      os.path.join(self.dir, "data"), "--port", str(port)], cwd=self.dir,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.port = None
        deadline = time.time() + 120
        while time.time() < deadline and self.port is None and self.proc.poll() is None:
            # The port this process listens on (it takes the next free one
            # after --port when that one is taken).
            out = subprocess.run(["ss", "-ltnpH"], capture_output=True, text=True).stdout
            for line in out.splitlines():
                if f"pid={self.proc.pid}," in line:
                    self.port = int(line.split()[3].rsplit(":", 1)[1])
            time.sleep(0.2)
        if self.port is None:
            self.proc.kill()
            sys.exit(f"{name}: the program did not answer")
        while True:  # until the saved session is back and the state answers
            try:
                self.get("/api/state")
                break
            except Exception:
                time.sleep(0.2)

    def call(self, method, path, body=None):
        c = http.client.HTTPConnection("localhost", self.port, timeout=900)
        headers = {"Host": f"localhost:{self.port}"}
        if body is not None:
            headers["Content-Type"] = "application/json"
        c.request(method, path, body=body, headers=headers)
        r = c.getresponse()
        data = r.read()
        if r.status != 200:
            raise RuntimeError(f"{self.name}: {method} {path} answered {r.status}: {data[:300]!r}")
        return data

    def get(self, path):
        return self.call("GET", path)

    def post(self, path, obj):
        return json.loads(self.call("POST", path, json.dumps(obj).encode()))

    def stop(self):
        self.proc.send_signal(signal.SIGINT)
        try:
            self.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.proc.kill()

def parts(xlsx):
    z = zipfile.ZipFile(io.BytesIO(xlsx))
    return {n: z.read(n) for n in z.namelist() if n != "docProps/core.xml"}

def session_rows(p):
    out = {}
    for db in sorted(glob.glob(os.path.join(p.dir, "data", "**", "*.sqlite"), recursive=True)):
        try:
            con = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
            tables = [r[0] for r in con.execute("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")]
        except sqlite3.DatabaseError:
            continue
        for t in tables:
            cols = [r[1] for r in con.execute(f"PRAGMA table_info({t})")]
            keep = [c for c in cols if c != "time"]
            rows_ = con.execute(f"SELECT {','.join(keep)} FROM {t}").fetchall()
            if t == "meta":  # times and the session's own name
                rows_ = [r for r in rows_ if not any(w in str(r[0]) for w in ("time", "created", "updated", "modified", "saved", "opened"))]
            out.setdefault(t, []).extend(rows_)
        con.close()
    return out

programs = []
programs.append(Program("old", old_build, 5800))
try:
    programs.append(Program("new", new_build, 5850))
except SystemExit:
    programs[0].stop()
    raise
differences = 0
def same(what, a, b):
    global differences
    if a != b:
        differences += 1
        print(f"DIFFERENT: {what}")
    else:
        print(f"same: {what}")

def both(step, fn):
    results = [fn(p) for p in programs]
    same(step, results[0], results[1])
    return results[0]

def state_and_changes(step, since):
    both(step + ": /api/state", lambda p: p.get("/api/state"))
    def changes(p):
        c = json.loads(p.get(f"/api/changes?since={since}"))
        c.pop("instance", None)
        return json.dumps(c, sort_keys=True)
    both(step + f": /api/changes since {since}", changes)
    return json.loads(programs[0].get("/api/changes?since=0")).get("version", 0)

def flow(label, load):
    load()
    v = state_and_changes(label + " loaded", 0)
    both(label + " automatic matching reply", lambda p: json.dumps(p.post("/api/auto_reconcile", {"tolerance_days": 3})))
    v = state_and_changes(label + " automatic matching", v)
    st = json.loads(programs[0].get("/api/state"))
    groups = list(st.get("match_groups", {}).values())
    if groups:
        g = groups[len(groups) // 2]
        both(label + " undo reply", lambda p: json.dumps(p.post("/api/unmatch", {"match_id": g["match_id"]})))
        v = state_and_changes(label + " undo of " + g["match_id"], v)
        sel = {"selected_ids_1": g["items_1"], "selected_ids_2": g["items_2"]}
        both(label + " manual match reply", lambda p: json.dumps(p.post("/api/manual_match", sel)))
        v = state_and_changes(label + " manual match", v)
    both(label + " report", lambda p: parts(p.get("/api/export_excel")))
    both(label + " single export", lambda p: parts(p.get("/api/export_single?file_num=1")))
    both(label + " reset reply", lambda p: json.dumps(p.post("/api/reset_matches", {})))
    v = state_and_changes(label + " reset", v)
    both(label + " second automatic matching", lambda p: json.dumps(p.post("/api/auto_reconcile", {"tolerance_days": 3, "match_by_ref": False})))
    state_and_changes(label + " second automatic matching", v)

try:
    for p in programs:
        p.post("/api/clear_all", {})
    flow("sample pair", lambda: [p.post("/api/load_sample", {}) for p in programs])
    lp, bp = pair()
    bodies = []
    for n, path in ((1, lp), (2, bp)):
        with open(path, "rb") as f:
            bodies.append(json.dumps({"file_num": n, "filename": os.path.basename(path),
                                      "content_b64": base64.b64encode(f.read()).decode()}).encode())
    def upload():
        for p in programs:
            p.post("/api/clear_all", {})
            for b in bodies:
                p.call("POST", "/api/upload", b)
    flow(f"{rows:,} rows", upload)
finally:
    for p in programs:
        p.stop()
saved = [session_rows(p) for p in programs]
for t in sorted(set(saved[0]) | set(saved[1])):
    a, b = saved[0].get(t), saved[1].get(t)
    same(f"saved session, table {t} ({len(a or [])} rows)", a, b)
    if a != b and a is not None and b is not None:
        for x, y in zip(a, b):
            if x != y:
                print("  old:", str(x)[:300], "\n  new:", str(y)[:300])
                break
print(f"{differences} difference(s); work folder {work}")
sys.exit(1 if differences else 0)
PY
