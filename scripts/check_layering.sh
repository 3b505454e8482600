#!/usr/bin/env bash
# Fails when a source file includes a header of a room above its own, or of
# another room on its own level. The rooms, from the top:
#   app -> http -> api -> session -> state
#       -> (reconciler, pdf_extractor, excel_exporter, crear_ejemplos_prueba)
#       -> intake -> workbook
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A level=(
  [app]=7 [http]=6 [api]=5 [session]=4 [state]=3
  [reconciler]=2 [pdf_extractor]=2 [excel_exporter]=2 [crear_ejemplos_prueba]=2
  [intake]=1 [workbook]=0
)

bad=0
while IFS= read -r -d '' file; do
  room=${file#src/}
  room=${room%%/*}
  [[ -n "${level[$room]:-}" ]] || { echo "$file: la carpeta src/$room no es un módulo conocido" >&2; bad=1; continue; }
  while IFS= read -r line; do
    target=${line#*\"}
    target=${target%%/*}
    [[ -n "${level[$target]:-}" ]] || continue
    if [[ "$target" != "$room" ]] && (( level[$target] >= level[$room] )); then
      echo "$file: incluye ${line#*#include } (src/$target está por encima de src/$room o a su nivel)" >&2
      bad=1
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+/' "$file" || true)
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print0)

if ((bad)); then
  echo "check_layering: hay inclusiones que apuntan hacia arriba" >&2
  exit 1
fi
echo "check_layering: todas las inclusiones apuntan hacia abajo"
