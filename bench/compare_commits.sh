#!/usr/bin/env bash
# Two commits side by side, on the same machine and in one run:
#   - through the API of each commit's program (100,000 rows per window):
#     a ledger .xlsx upload, a statement upload, the automatic matching, the
#     state reply, the reconciliation report, and a mapping change that drops
#     every group followed by the page's next question (GET /api/changes);
#   - in process: automatic matching on 100,000 and 1,000,000 records per
#     window (auto_reconcile_bench of each commit).
# Requests and benchmarks alternate between the two programs, round after
# round, so that the load of the machine falls on both alike. Prints the
# median processor time (the program's, user + system) and wall time of each
# step, for each commit, and the ratio old/new (above 1: the new one is
# faster).
#
#   bench/compare_commits.sh <old> <new> [rounds]     (default rounds: 3)
#
# <old> and <new> are commits, or folders of checkouts taken as they stand.
# A commit is checked out under $COMPARE_DIR (default
# ${TMPDIR:-/tmp}/conciliador_compare) and built in its build/ folder
# (Release with the benchmarks, ccache when present). The generated
# workbooks stay in that folder too.
set -euo pipefail

[[ $# -ge 2 ]] || { echo "usage: $0 <old commit> <new commit> [rounds]" >&2; exit 2; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
rounds="${3:-3}"
work="${COMPARE_DIR:-${TMPDIR:-/tmp}/conciliador_compare}"
mkdir -p "$work"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Checks out and builds one commit (or builds a checkout given by its
# folder, as it stands); prints its build folder, <tree>/build.
build_commit() {
  local sha tree
  if [[ -d "$1" ]]; then
    tree="$(cd "$1" && pwd)"
  else
    sha="$(git -C "$repo" rev-parse --short=10 "$1^{commit}")"
    tree="$work/$sha"
    [[ -d "$tree" ]] || git -C "$repo" worktree add --detach "$tree" "$sha" >&2
  fi
  if [[ ! -f "$tree/build/CMakeCache.txt" ]]; then
    cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON -DBROWSER_TESTS=OFF \
      "${launcher[@]}" >&2
  fi
  grep -q "CMAKE_BUILD_TYPE:STRING=Release" "$tree/build/CMakeCache.txt" ||
    { echo "$tree/build is not a Release build" >&2; exit 1; }
  cmake --build "$tree/build" --target conciliador auto_reconcile_bench -j2 >&2
  echo "$tree/build"
}

old_build="$(build_commit "$1")"
new_build="$(build_commit "$2")"

exec python3 - "$old_build" "$new_build" "$1" "$2" "$rounds" "$work" <<'PY'
import base64, http.client, json, os, random, signal, statistics, subprocess, sys, tempfile, time, zipfile
from xml.sax.saxutils import escape

old_build, new_build, old_name, new_name, rounds, work = sys.argv[1:7]
rounds = int(rounds)
ROWS = 100_000
TICK = os.sysconf("SC_CLK_TCK")

# ---------------------------------------------------------------- workbooks
def column(i):
    s = ""
    i += 1
    while i:
        i, r = divmod(i - 1, 26)
        s = chr(65 + r) + s
    return s

def write_xlsx(path, sheet, header, rows):
    """A plain workbook with shared strings, as spreadsheet programs save them."""
    strings, index = [], {}
    def sst(text):
        if text not in index:
            index[text] = len(strings)
            strings.append(text)
        return index[text]
    out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>']
    for r, values in enumerate([header] + rows, start=1):
        cells = []
        for c, v in enumerate(values):
            ref = f"{column(c)}{r}"
            if isinstance(v, str):
                cells.append(f'<c r="{ref}" t="s"><v>{sst(v)}</v></c>')
            else:
                cells.append(f'<c r="{ref}"><v>{v!r}</v></c>')
        out.append(f'<row r="{r}">{"".join(cells)}</row>')
    out.append("</sheetData></worksheet>")
    shared = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
              f'<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="{len(strings)}" '
              f'uniqueCount="{len(strings)}">']
    shared += [f"<si><t>{escape(s)}</t></si>" for s in strings]
    shared.append("</sst>")
    ns = "http://schemas.openxmlformats.org"
    with zipfile.ZipFile(path + ".part", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            '</Types>')
        z.writestr("_rels/.rels",
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rId1" Type="{ns}/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
            '</Relationships>')
        z.writestr("xl/workbook.xml",
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<workbook xmlns="{ns}/spreadsheetml/2006/main" xmlns:r="{ns}/officeDocument/2006/relationships">'
            f'<sheets><sheet name="{escape(sheet)}" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rId1" Type="{ns}/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
            f'<Relationship Id="rId2" Type="{ns}/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
            '</Relationships>')
        z.writestr("xl/worksheets/sheet1.xml", "".join(out))
        z.writestr("xl/sharedStrings.xml", "".join(shared))
    os.replace(path + ".part", path)

def workbooks():
    """A ledger and a statement of ROWS movements each; four in five
    statement lines are ledger movements booked 0 to 2 days later, half of
    them with the ledger's cheque number."""
    ledger_path = os.path.join(work, f"ledger_{ROWS}.xlsx")
    bank_path = os.path.join(work, f"statement_{ROWS}.xlsx")
    if os.path.exists(ledger_path) and os.path.exists(bank_path):
        return ledger_path, bank_path
    rng = random.Random(16)
    ledger, moves = [], []
    for i in range(ROWS):
        day = rng.randrange(0, 360)
        cents = rng.randrange(100, 50_000_000)
        debit = rng.random() < 0.5
        cheque = 4400 + i if rng.random() < 0.5 else None
        d, m = day % 28 + 1, day // 30 + 1
        ledger.append([f"{d:02d}/{m:02d}/2025", 100 + i, f"Pago Proveedor {i % 500} Ch. #{4400 + i}",
                       f"CH-{cheque}" if cheque else "", cents / 100 if debit else 0.0, 0.0 if debit else cents / 100])
        moves.append((day, cents, debit, cheque))
    order = list(range(ROWS))
    rng.shuffle(order)
    bank = []
    for j in range(ROWS):
        if j < ROWS * 8 // 10:
            day, cents, debit, cheque = moves[order[j]]
            day = min(day + rng.randrange(0, 3), 359)
        else:
            day, cents, debit, cheque = rng.randrange(0, 360), rng.randrange(100, 50_000_000), rng.random() < 0.5, None
        d, m = day % 28 + 1, day // 30 + 1
        bank.append([f"{d:02d}/{m:02d}/2025", f"Movimiento {j}", str(cheque) if cheque else "",
                     -cents / 100 if debit else cents / 100])
    write_xlsx(ledger_path, "Mayor", ["Fecha", "Asiento", "Concepto", "Nro_Comprobante", "Debe", "Haber"], ledger)
    write_xlsx(bank_path, "Extracto", ["Fecha", "Concepto", "Comprobante", "Importe"], bank)
    return ledger_path, bank_path

# ---------------------------------------------------------------- programs
class Program:
    def __init__(self, name, build, port):
        self.name = name
        self.dir = tempfile.mkdtemp(prefix="compare_")
        # Each program saves its session in a folder of its own, as it does for the user.
        self.proc = subprocess.Popen([os.path.join(build, "conciliador"), "--no-browser", "--data-dir",
                                      os.path.join(self.dir, "data"), "--port", str(port)], cwd=self.dir, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
        self.port = None
        deadline = time.time() + 30
        while time.time() < deadline and self.port is None:
            for p in range(port, port + 20):
                try:
                    c = http.client.HTTPConnection("localhost", p, timeout=2)
                    c.request("GET", "/api/state", headers={"Host": f"localhost:{p}"})
                    if c.getresponse().status == 200 and self._owns(p):
                        self.port = p
                        break
                except OSError:
                    pass
            time.sleep(0.2)
        if self.port is None:
            sys.exit(f"{name}: the program did not answer")

    def _owns(self, port):
        # The port is ours when our process holds a listening socket on it.
        try:
            out = subprocess.run(["ss", "-ltnpH", f"sport = :{port}"], capture_output=True, text=True).stdout
            return f"pid={self.proc.pid}," in out
        except FileNotFoundError:
            return True

    def cpu(self):
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK

    def request(self, method, path, body=None):
        """Sends one request; returns (reply bytes, processor seconds, wall seconds)."""
        c = http.client.HTTPConnection("localhost", self.port, timeout=600)
        headers = {"Host": f"localhost:{self.port}"}
        if body is not None:
            headers["Content-Type"] = "application/json"
        cpu0, t0 = self.cpu(), time.perf_counter()
        c.request(method, path, body=body, headers=headers)
        r = c.getresponse()
        data = r.read()
        wall = time.perf_counter() - t0
        cpu = self.cpu() - cpu0
        if r.status != 200:
            sys.exit(f"{self.name}: {method} {path} answered {r.status}: {data[:300]!r}")
        return data, cpu, wall

    def stop(self):
        self.proc.send_signal(signal.SIGINT)
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()

def upload_body(n, path):
    with open(path, "rb") as f:
        content = base64.b64encode(f.read()).decode()
    return json.dumps({"file_num": n, "filename": os.path.basename(path), "content_b64": content}).encode()

STEPS = ["upload ledger", "upload statement", "automatic 100k", "state 100k", "report 100k",
         "mapping drop", "changes after drop"]

def round_of(p, ledger_body, bank_body, results):
    def step(name, method, path, body=None):
        data, cpu, wall = p.request(method, path, body)
        results.setdefault(name, []).append((cpu, wall))
        return data
    p.request("POST", "/api/clear_all", b"{}")
    step("upload ledger", "POST", "/api/upload", ledger_body)
    step("upload statement", "POST", "/api/upload", bank_body)
    reply = json.loads(step("automatic 100k", "POST", "/api/auto_reconcile", b'{"tolerance_days": 3}'))
    state = json.loads(step("state 100k", "GET", "/api/state"))
    step("report 100k", "GET", "/api/export_excel")
    groups = len(state.get("match_groups", []))
    counts = (len(state["file1"]["records"]), len(state["file2"]["records"]), groups)
    mapping = state["file1"].get("mapping") or {}
    version = json.loads(p.request("GET", "/api/changes?since=0")[0]).get("version", 0)
    step("mapping drop", "POST", "/api/set_mapping", json.dumps({"file_num": 1, "mapping": mapping}).encode())
    step("changes after drop", "GET", f"/api/changes?since={version}")
    return counts, reply.get("groups_created")

def bench(build, size):
    report = os.path.join(work, "auto_reconcile_bench.json")
    out = subprocess.run([os.path.join(build, "auto_reconcile_bench"),
                          f"--benchmark_filter=BM_AutoReconcileIndexed/{size}/",
                          f"--benchmark_out={report}", "--benchmark_out_format=json"],
                         capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(out.stderr)
    with open(report) as f:
        run = json.load(f)["benchmarks"][0]
    if run.get("error_occurred"):
        sys.exit(f"{build}: {run.get('error_message')}")
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
    return run["cpu_time"] * scale, run["real_time"] * scale

ledger, bank = workbooks()
ledger_body, bank_body = upload_body(1, ledger), upload_body(2, bank)
programs = [Program("old", old_build, 5600), Program("new", new_build, 5700)]
results = {"old": {}, "new": {}}
loads = []
try:
    for k in range(rounds):
        order = programs if k % 2 == 0 else programs[::-1]
        loads.append(os.getloadavg()[0])
        for p in order:
            counts, created = round_of(p, ledger_body, bank_body, results[p.name])
            if k == 0:
                print(f"{p.name}: records {counts[0]} / {counts[1]}, groups {counts[2]} (created {created})",
                      file=sys.stderr)
        for size, label in ((100_000, "automatic 100k (bench)"), (1_000_000, "automatic 1M (bench)")):
            for p, build in ((order[0], old_build if order[0].name == "old" else new_build),
                             (order[1], old_build if order[1].name == "old" else new_build)):
                results[p.name].setdefault(label, []).append(bench(build, size))
finally:
    for p in programs:
        p.stop()

print(f"old {old_name}, new {new_name}; {rounds} rounds, medians; load average during the run "
      f"{min(loads):.1f}-{max(loads):.1f} on {os.cpu_count()} processors")
print(f"{'step':26} {'old cpu':>9} {'new cpu':>9} {'ratio':>6}   {'old wall':>9} {'new wall':>9} {'ratio':>6}")
for name in STEPS + ["automatic 100k (bench)", "automatic 1M (bench)"]:
    o, n = results["old"][name], results["new"][name]
    oc, nc = statistics.median(c for c, _ in o), statistics.median(c for c, _ in n)
    ow, nw = statistics.median(w for _, w in o), statistics.median(w for _, w in n)
    ratio = lambda a, b: f"{a / b:6.2f}" if b > 0 else "     -"
    print(f"{name:26} {oc:8.3f}s {nc:8.3f}s {ratio(oc, nc)}   {ow:8.3f}s {nw:8.3f}s {ratio(ow, nw)}")
PY
