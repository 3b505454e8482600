#!/usr/bin/env bash
# Fuzzes the workbook readers with libFuzzer (clang), seeded with the real
# test workbooks and the small seeds under tests/fuzz/seeds. Not part of the
# regular test run.
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
# FUZZ_RUNS=N stops each target after N executions instead (the time given
# then only bounds the run).
# Targets default to fuzz_xls and fuzz_xlsb; the readers of text and XML
# tables are fuzz_csv, fuzz_html, fuzz_spreadsheet_xml and fuzz_ods;
# fuzz_xlsx_plain checks that the .xlsx reader's scan of plain rows reads as
# its XML parser does; session_import_fuzz opens arbitrary session files
# (seeded with sessions it makes itself from the samples). Findings (crash-*, leak-*, timeout-*) are written to
# build-fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(fuzz_xls fuzz_xlsb)

build_dir=build-fuzz
fixtures=../shared/fixtures
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_FUZZ=ON -DBUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target "${targets[@]}" -j2

for target in "${targets[@]}"; do
  corpus="$build_dir/corpus/$target"
  findings="$build_dir/findings/$target"
  mkdir -p "$corpus" "$findings"
  case "$target" in
    fuzz_xls)  pattern='*.xls *.biff5' ;;
    fuzz_xlsb) pattern='*.xlsb' ;;
    fuzz_xlsx_plain) pattern='' ;;
    fuzz_csv)  pattern='*.csv *.txt' ;;
    fuzz_html) pattern='*.html *.htm' ;;
    fuzz_spreadsheet_xml) pattern='*.xml' ;;
    fuzz_ods)  pattern='*.ods' ;;
    pdf_fuzz)  pattern='*.pdf' ;;
    request_body_fuzz) pattern='' ;;
    normalize_fuzz) pattern='' ;;
    session_import_fuzz) pattern='' ;;  # seeds made by the target from real sessions
    *)         pattern='*.xls *.xlsb *.xlsx' ;;
  esac
  seeds=()
  if [[ -d "$fixtures" ]]; then
    for p in $pattern; do
      while IFS= read -r -d '' f; do seeds+=("$f"); done < <(find "$fixtures" -name "$p" -print0)
    done
  fi
  if [[ -d "tests/fuzz/seeds/$target" ]]; then
    while IFS= read -r -d '' f; do seeds+=("$f"); done < <(find "tests/fuzz/seeds/$target" -type f -print0)
  fi
  for f in "${seeds[@]}"; do cp -n "$f" "$corpus/" ; done
  if [[ "$target" == fuzz_ods && -x /usr/bin/python3 ]]; then
    # A small spreadsheet package: repeated rows and columns, covered cells,
    # every value type.
    /usr/bin/python3 - "$corpus/seed.ods" <<'PY'
import sys, zipfile
ns = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"')
content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content ' + ns + '><office:body>'
           '<office:spreadsheet><table:table table:name="H"><table:table-row>'
           '<table:table-cell office:value-type="string"><text:p>Fecha<text:s text:c="2"/></text:p></table:table-cell>'
           '<table:table-cell table:number-columns-spanned="2" office:value-type="float" office:value="1.5"/>'
           '<table:covered-table-cell/></table:table-row><table:table-row table:number-rows-repeated="3">'
           '<table:table-cell office:value-type="date" office:date-value="2025-09-02T10:30:00"/>'
           '<table:table-cell office:value-type="time" office:time-value="PT1101658H30M00S"/>'
           '<table:table-cell table:number-columns-repeated="2" office:value-type="boolean" office:boolean-value="true"/>'
           '</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>')
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
    z.writestr("content.xml", content)
PY
  fi
  if [[ "$target" == fuzz_ods && -x /usr/bin/soffice && -d "$fixtures/calamine" ]]; then
    # Spreadsheets written by LibreOffice: the fixture workbooks converted.
    profile=$(mktemp -d)
    /usr/bin/soffice --headless "-env:UserInstallation=file://$profile" --convert-to ods --outdir "$corpus" \
      "$fixtures"/calamine/*.xlsx >/dev/null 2>&1 || true
    rm -rf "$profile"
  fi
  if [[ "$target" == fuzz_ods && -x /usr/bin/python3 ]]; then
    # Part-wise seeds (see tests/fuzz/fuzz_ods.cpp): content.xml|||styles.xml.
    /usr/bin/python3 - "$corpus" "${seeds[@]}" "$corpus"/*.ods <<'PY'
import os, sys, zipfile
out = sys.argv[1]
for path in sys.argv[2:]:
    try:
        with zipfile.ZipFile(path) as z:
            names = set(z.namelist())
            if "content.xml" not in names:
                continue
            styles = z.read("styles.xml") if "styles.xml" in names else b""
            seed = b"\x01" + z.read("content.xml") + b"|||" + styles
    except (zipfile.BadZipFile, OSError):
        continue
    with open(os.path.join(out, "parts_" + os.path.basename(path)), "wb") as f:
        f.write(seed)
PY
  fi
  if [[ "$target" == fuzz_xlsx_plain && -x /usr/bin/python3 && -d "$fixtures" ]]; then
    # Seeds (see tests/fuzz/fuzz_xlsx_plain.cpp): the rows of each fixture
    # workbook's first sheet|||its shared string items.
    /usr/bin/python3 - "$corpus" "$fixtures" <<'PY'
import os, re, sys, zipfile
out, root = sys.argv[1], sys.argv[2]
for folder, _, files in os.walk(root):
    for name in files:
        if not name.endswith(".xlsx"):
            continue
        path = os.path.join(folder, name)
        try:
            with zipfile.ZipFile(path) as z:
                names = z.namelist()
                sheet = next((n for n in sorted(names) if n.startswith("xl/worksheets/sheet")), None)
                if sheet is None or z.getinfo(sheet).file_size > 200000:
                    continue
                rows = re.search(rb"<sheetData>(.*)</sheetData>", z.read(sheet), re.S)
                sst = z.read("xl/sharedStrings.xml") if "xl/sharedStrings.xml" in names else b""
                items = re.search(rb"<sst[^>]*>(.*)</sst>", sst, re.S)
        except (zipfile.BadZipFile, OSError, KeyError):
            continue
        if rows:
            with open(os.path.join(out, "parts_" + name), "wb") as f:
                f.write(rows.group(1) + b"|||" + (items.group(1) if items else b""))
PY
  fi
  if [[ "$target" == request_body_fuzz ]]; then
    # First byte: the path (see tests/fuzz/request_body_fuzz.cpp); then the body.
    printf '\x00{"file_num": 1, "sheet_name": "Sheet1", "mapping": {"date_col": "Fecha", "amount_mode": "single"}}' >"$corpus/seed_mapping"
    printf '\x01{"match_by_ref": true, "tolerance_days": 3}' >"$corpus/seed_auto"
    printf '\x02{"selected_ids_1": ["A1_5", "A1_6"], "selected_ids_2": ["A2_5"]}' >"$corpus/seed_manual"
    printf '\x03{"match_id": "M-0001"}' >"$corpus/seed_unmatch"
    printf '\x05{"file_num": 2, "filename": "a.xlsx", "content_b64": "UEsDBA=="}' >"$corpus/seed_upload"
  fi
  if [[ "$target" == fuzz_xlsb && -x /usr/bin/python3 ]]; then
    # Part-wise seeds (see tests/fuzz/fuzz_xlsb.cpp): worksheet|||strings|||workbook.
    /usr/bin/python3 - "$corpus" "${seeds[@]}" <<'PY'
import os, sys, zipfile
out = sys.argv[1]
for path in sys.argv[2:]:
    with zipfile.ZipFile(path) as z:
        names = set(z.namelist())
        get = lambda n: z.read(n) if n in names else b""
        for sheet in sorted(n for n in names if n.startswith("xl/worksheets/") and n.endswith(".bin")):
            seed = b"\x01" + get(sheet) + b"|||" + get("xl/sharedStrings.bin") + b"|||"
            name = "parts_" + os.path.basename(path) + "_" + os.path.basename(sheet)
            with open(os.path.join(out, name), "wb") as f:
                f.write(seed)
PY
  fi
  max_len=262144
  [[ "$target" == normalize_fuzz ]] && max_len=512  # one cell's text
  echo "== $target: ${seconds}s, ${#seeds[@]} seed files"
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$build_dir/$target" "$corpus" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=3072 \
      -timeout=20 -artifact_prefix="$findings/" -print_final_stats=1 ${FUZZ_RUNS:+-runs=$FUZZ_RUNS}
done
