#!/usr/bin/env bash
# The program beside common spreadsheet tool chains, on the same files:
#   - reading: the ledger that bench upload_bench writes (100,000 rows, or
#     the count given), uploaded through our API, against pandas.read_excel
#     (openpyxl), R's readxl::read_excel and SheetJS XLSX.readFile +
#     sheet_to_json;
#   - writing: our five-sheet styled reconciliation report of 100,000 records
#     per window (export_bench), against pandas+openpyxl and SheetJS writing
#     only the two detail sheets of the same size, unstyled.
# Prints each time and the ratio other/ours (above 1: we are faster).
#
#   bench/side_by_side.sh [build-dir] [rows]    (default: build-bench 100000;
#                                                rows 100000 or 1000000)
#
# Installs what it needs: python3-pandas, python3-openpyxl and r-cran-readxl
# (Debian) and the npm package xlsx (into <build-dir>/sheetjs). Each tool's result is
# checked (row counts), so a tool that read nothing cannot look fast.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
build="${1:-$repo/build-bench}"
[[ -x "$build/upload_bench" && -x "$build/export_bench" ]] ||
  { echo "build the benchmarks first: cmake -S . -B build-bench -DBUILD_BENCH=ON && cmake --build build-bench --target upload_bench export_bench" >&2; exit 1; }

need=()
for p in python3-pandas python3-openpyxl r-cran-readxl; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if ((${#need[@]})); then
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
# The Debian interpreter, where apt installed pandas and openpyxl (another
# python3 earlier in PATH would not see them).
PY3=/usr/bin/python3
command -v node >/dev/null && command -v npm >/dev/null || { echo "needs node and npm (scripts/install_deps.sh --browser)" >&2; exit 1; }
sheetjs="$build/sheetjs"
if [[ ! -d "$sheetjs/node_modules/xlsx" ]]; then
  mkdir -p "$sheetjs"
  (cd "$sheetjs" && npm install --no-audit --no-fund --loglevel=error xlsx@0.18.5 >/dev/null)
fi

rows="${2:-100000}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Median real time of a benchmark, in seconds, after its own result check.
ours() {  # binary filter
  "$build/$1" --benchmark_filter="$2" --benchmark_format=json --benchmark_out="$tmp/out.json" \
    --benchmark_out_format=json >/dev/null 2>"$tmp/err" || { cat "$tmp/err" >&2; exit 1; }
  "$PY3" - "$tmp/out.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
for r in runs:
    if r.get("error_occurred"):
        sys.exit("benchmark check failed: " + r.get("error_message", ""))
r = runs[0]
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[r["time_unit"]]
print(r["real_time"] * scale)
PY
}

upload=$(ours upload_bench "BM_UploadLedger/$rows")
report=$(ours export_bench "BM_ReconciliationWorkbook/$rows")
ledger="${TMPDIR:-/tmp}/conciliador_bench/ledger_$rows.xlsx"
[[ -f "$ledger" ]] || { echo "upload_bench did not leave $ledger" >&2; exit 1; }

pandas_read=$("$PY3" - "$ledger" "$rows" <<'PY'
import sys, time
import pandas
t = time.perf_counter()
df = pandas.read_excel(sys.argv[1], engine="openpyxl")
elapsed = time.perf_counter() - t
if len(df) != int(sys.argv[2]) or list(df.columns)[:2] != ["Fecha", "Asiento"]:
    sys.exit("pandas read %d rows" % len(df))
print(elapsed)
PY
)

readxl_read=$(Rscript --vanilla - "$ledger" "$rows" <<'R'
suppressMessages(library(readxl))
args <- commandArgs(trailingOnly = TRUE)
t <- proc.time()[["elapsed"]]
d <- read_excel(args[1])
elapsed <- proc.time()[["elapsed"]] - t
if (nrow(d) != as.integer(args[2]) || names(d)[1] != "Fecha") {
  message("readxl read ", nrow(d), " rows")
  quit(status = 1)
}
cat(elapsed, "\n")
R
)

sheetjs_read=$(NODE_PATH="$sheetjs/node_modules" node - "$ledger" "$rows" <<'JS'
const XLSX = require("xlsx");
const [path, rows] = process.argv.slice(2);
const t = process.hrtime.bigint();
const wb = XLSX.readFile(path);
const data = XLSX.utils.sheet_to_json(wb.Sheets[wb.SheetNames[0]]);
const elapsed = Number(process.hrtime.bigint() - t) / 1e9;
if (data.length !== Number(rows) || !("Fecha" in data[0])) { console.error("SheetJS read " + data.length + " rows"); process.exit(1); }
console.log(elapsed);
JS
)

# Two detail sheets of eight columns, as our report's, without styles (at
# 100,000 rows only: pandas takes minutes for a million).
pandas_write=-
sheetjs_write=-
if [[ "$rows" == 100000 ]]; then
pandas_write=$("$PY3" - "$tmp/pandas.xlsx" "$rows" <<'PY'
import sys, time
import pandas
n = int(sys.argv[2])
def sheet(prefix):
    return pandas.DataFrame({
        "ID Match": ["M-%04d" % (i + 1) for i in range(n)],
        "Estado Conciliación": ["Conciliado" if i % 5 else "Pendiente" for i in range(n)],
        "Fecha": ["%02d/09/2025" % (i % 28 + 1) for i in range(n)],
        "Nro. Comprobante / Ref": [str(100 + i) for i in range(n)],
        "Concepto / Detalle": ["Pago Proveedor Distribuidora Norte Ch. #%d" % (4400 + i) for i in range(n)],
        "Importe (ARS)": [round((i * 7919 % 1000000) * 1.25) / 100 + 1 for i in range(n)],
        "Referencia Cruzada": ["%s_%d" % (prefix, i + 1) for i in range(n)],
        "Detalle de Coincidencia": ["Coincidencia por Importe (dif. fecha: 1 días)"] * n,
    })
a, b = sheet("A2"), sheet("A1")
t = time.perf_counter()
with pandas.ExcelWriter(sys.argv[1], engine="openpyxl") as w:
    a.to_excel(w, sheet_name="Detalle Mayor", index=False)
    b.to_excel(w, sheet_name="Detalle Banco", index=False)
elapsed = time.perf_counter() - t
back = pandas.read_excel(sys.argv[1], sheet_name=None, engine="openpyxl", nrows=3)
if sorted(back) != ["Detalle Banco", "Detalle Mayor"]:
    sys.exit("pandas wrote " + str(sorted(back)))
print(elapsed)
PY
)

sheetjs_write=$(NODE_PATH="$sheetjs/node_modules" node - "$tmp/sheetjs.xlsx" "$rows" <<'JS'
const XLSX = require("xlsx");
const [path, rows] = process.argv.slice(2);
const n = Number(rows);
const sheet = (prefix) => {
  const aoa = [["ID Match", "Estado Conciliación", "Fecha", "Nro. Comprobante / Ref", "Concepto / Detalle",
                "Importe (ARS)", "Referencia Cruzada", "Detalle de Coincidencia"]];
  for (let i = 0; i < n; ++i)
    aoa.push(["M-" + String(i + 1).padStart(4, "0"), i % 5 ? "Conciliado" : "Pendiente",
              String(i % 28 + 1).padStart(2, "0") + "/09/2025", String(100 + i),
              "Pago Proveedor Distribuidora Norte Ch. #" + (4400 + i), Math.round((i * 7919 % 1000000) * 1.25) / 100 + 1,
              prefix + "_" + (i + 1), "Coincidencia por Importe (dif. fecha: 1 días)"]);
  return aoa;
};
const a = sheet("A2"), b = sheet("A1");
const t = process.hrtime.bigint();
const wb = XLSX.utils.book_new();
XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(a), "Detalle Mayor");
XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(b), "Detalle Banco");
XLSX.writeFile(wb, path, { compression: true });
const elapsed = Number(process.hrtime.bigint() - t) / 1e9;
const back = XLSX.readFile(path, { sheetRows: 3 });
if (back.SheetNames.length !== 2) { console.error("SheetJS wrote " + back.SheetNames); process.exit(1); }
console.log(elapsed);
JS
)
fi

"$PY3" - "$rows" "$upload" "$pandas_read" "$readxl_read" "$sheetjs_read" "$report" "$pandas_write" "$sheetjs_write" <<'PY'
import sys
rows = int(sys.argv[1])
up, pr, rr, sr, rep = map(float, sys.argv[2:7])
print("%-62s %9s %9s" % ("", "seconds", "ratio"))
print("%-62s %9.3f %9s" % ("Upload of the %s-row ledger through our API" % format(rows, ","), up, "1"))
print("%-62s %9.3f %8.1fx  (goal >= %s)" % ("pandas.read_excel (openpyxl), same file", pr, pr / up, "25x" if rows <= 100000 else "-"))
print("%-62s %9.3f %8.1fx  (goal >= 5x)" % ("readxl::read_excel (R), same file", rr, rr / up))
print("%-62s %9.3f %8.1fx" % ("SheetJS readFile + sheet_to_json, same file", sr, sr / up))
print("%-62s %9.3f %9s" % ("Our styled five-sheet report, %s per window" % format(rows, ","), rep, "1"))
if sys.argv[7] != "-":
    pw, sw = float(sys.argv[7]), float(sys.argv[8])
    print("%-62s %9.3f %8.1fx" % ("pandas+openpyxl, the two detail sheets only, unstyled", pw, pw / rep))
    print("%-62s %9.3f %8.1fx" % ("SheetJS, the two detail sheets only, unstyled", sw, sw / rep))
PY
