#!/usr/bin/env bash
# Tests the Windows installer under Wine, headless, in a new Wine prefix:
#   - a silent per-user install (/S): the program's files, the Start-menu and
#     desktop shortcuts (pointing at the installed program), the registry
#     entries (the ".conciliacion" file type, the entry of the installed
#     programs with the version);
#   - the installed program, started as the shortcut starts it, serves the
#     page and reconciles the sample, saving the session in the user's data
#     folder;
#   - a second start through the shortcut reaches the running program: it
#     opens the running one's page and ends, without a second server;
#   - a saved session opened with the command the file type registers
#     reaches the running program, whose page then offers it;
#   - installing or uninstalling while the program runs stops with an error
#     and changes nothing (a silent run; the user is asked to close it);
#   - installing again over it (an update) keeps the saved sessions and
#     removes page files the new version does not have;
#   - a silent uninstall removes the program, its shortcuts and registry
#     entries, and keeps the saved sessions;
#   - an install for all users (/AllUsers) into Program Files, a saved
#     session opened through the file type (Wine's shell finds the program
#     from the registry) reaching the running program, and the uninstall.
# Wine's shell reads file types only from the machine's classes, not from the
# user's (HKCU\Software\Classes, where the per-user install registers
# them, as Windows merges both), so the per-user file type is tested by
# running the command it registers, and the shell's own path with the
# all-users install.
# The program is started as the user starts it, on its default port 5050:
# the whole test runs in a network namespace of its own (unshare, as root),
# so that no other program on this machine holds that port or answers on it.
# HOME is a temporary folder too, because Wine links the prefix's desktop to
# it and writes menu entries under it. Opening a page in the browser is
# recorded instead: the prefix's handler of http addresses writes the
# address to C:\navegador.txt.
#
#   scripts/windows/test_installer.sh PATH/TO/conciliador-X.Y.Z-instalador.exe VERSION
set -euo pipefail
cd "$(dirname "$0")/../.."
installer=$(realpath "${1:?usage: test_installer.sh INSTALLER.exe VERSION}")
version=${2:?usage: test_installer.sh INSTALLER.exe VERSION}

if [[ -z ${CONCILIADOR_OWN_NETWORK:-} ]]; then
  exec unshare --net -- env CONCILIADOR_OWN_NETWORK=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/conciliador-installer.XXXXXX")
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
unset WINEPREFIX
source scripts/windows/wine_env.sh
cleanup() {
  wine_env_end
  rm -rf "$work"
}
trap cleanup EXIT
wine_env_start
t0=$SECONDS

passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FALLA: $what" >&2
  fi
}

win_env() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
unix_path() { winepath -u "$1" 2>/dev/null; }
reg_value() {  # reg_value KEY [VALUE]: the data, or nothing when absent
  local out
  if [[ -n ${2:-} ]]; then
    out=$(wine reg query "$1" /v "$2" 2>/dev/null) || return 0
  else
    out=$(wine reg query "$1" /ve 2>/dev/null) || return 0
  fi
  printf '%s\n' "$out" | tr -d '\r' | sed -n 's/^ *[^ ].*REG_[A-Z_]* *//p' | head -1
}
reg_absent() { ! wine reg query "$1" >/dev/null 2>&1; }
equals() { [[ "$1" == "$2" ]] || { echo "  se esperaba «$2», se obtuvo «$1»" >&2; return 1; }; }
# A shortcut (.lnk) names its target's path; it is kept in UTF-16 or in the
# ANSI code page, case as written.
shortcut_targets() {
  [[ -f $1 ]] || { echo "  no existe $1" >&2; return 1; }
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
data, target = open(sys.argv[1], "rb").read(), sys.argv[2]
found = any(t in data for t in (target.encode("utf-16-le"), target.encode("cp1252", "replace")))
if not found:
    print(f"  {sys.argv[1]} no apunta a {target}", file=sys.stderr)
sys.exit(0 if found else 1)
PY
}
wait_gone() {  # wait_gone PATH: the uninstaller runs from a copy of itself
  local i
  for i in $(seq 120); do
    [[ ! -e $1 ]] && return 0
    sleep 0.5
  done
  echo "  sigue existiendo $1" >&2
  return 1
}
api() { curl -sS --max-time 60 "$@"; }
start_installed() {  # start_installed FOLDER LOG: as its shortcut starts it; waits for port 5050
  (cd "$1" && exec timeout 300 wine ./conciliador.exe >"$2" 2>&1) &
  started=$!
  local i
  for i in $(seq 100); do
    curl -s -o /dev/null --max-time 2 http://127.0.0.1:5050/ && return 0
    sleep 0.3
  done
  return 1
}
offered_file() { api http://127.0.0.1:5050/api/session | json_field file_offer filename 2>/dev/null; }
wait_offered() {  # wait_offered NAME
  local i
  for i in $(seq 60); do
    [[ "$(offered_file)" == "$1" ]] && return 0
    sleep 0.25
  done
  echo "  la página no ofrece «$1» (ofrece: «$(offered_file)»)" >&2
  return 1
}
json_field() { /usr/bin/python3 -c 'import json,sys; v=json.load(sys.stdin); [v:=v[k] for k in sys.argv[1:]]; print(v)' "$@"; }

# Pages the program opens are written down instead of shown.
browser_log=C:\\navegador.txt
for scheme in http https; do
  wine reg add "HKLM\\Software\\Classes\\$scheme\\shell\\open\\command" /ve /f \
    /d "C:\\windows\\system32\\cmd.exe /c echo %1>>$browser_log" >/dev/null 2>&1
done
browser_file=$(unix_path "$browser_log")
opened_pages() { if [[ -f $browser_file ]]; then tr -d '\r ' <"$browser_file"; fi; }
page_opened() {  # page_opened URL: the handler runs apart from the program, a moment later
  local i
  for i in $(seq 40); do
    grep -qx "$1" <<<"$(opened_pages)" && return 0
    sleep 0.25
  done
  echo "  no se abrió $1 (se abrió: $(opened_pages | tr '\n' ' '))" >&2
  return 1
}

local_appdata=$(win_env LOCALAPPDATA)
appdata=$(win_env APPDATA)
profile=$(win_env USERPROFILE)
inst_win="$local_appdata\\Programs\\Conciliador"
inst=$(unix_path "$inst_win")
data=$(unix_path "$local_appdata\\conciliador")
start_menu=$(unix_path "$appdata\\Microsoft\\Windows\\Start Menu\\Programs")
desktop=$(unix_path "$profile\\Desktop")
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Conciliador'

echo "== silent install for this user"
check "el instalador termina bien" timeout 300 wine start /wait "$(winepath -w "$installer")" /S
for f in conciliador.exe desinstalar.exe static/index.html app_icon.ico LEEME.txt \
  Mayor_Contable_Ejemplo.xlsx Extracto_Bancario_Ejemplo.xlsx; do
  check "instalado: $f" test -f "$inst/$f"
done
check "acceso directo del menú Inicio" shortcut_targets "$start_menu/Conciliador.lnk" "$inst_win\\conciliador.exe"
check "acceso directo del escritorio" shortcut_targets "$desktop/Conciliador.lnk" "$inst_win\\conciliador.exe"
check "tipo de archivo .conciliacion" equals "$(reg_value 'HKCU\Software\Classes\.conciliacion')" Conciliador.Conciliacion
check "orden de apertura de .conciliacion" equals \
  "$(reg_value 'HKCU\Software\Classes\Conciliador.Conciliacion\shell\open\command')" "\"$inst_win\\conciliador.exe\" \"%1\""
check "ícono de .conciliacion" equals \
  "$(reg_value 'HKCU\Software\Classes\Conciliador.Conciliacion\DefaultIcon')" "$inst_win\\conciliador.exe,0"
check "nombre en los programas instalados" equals "$(reg_value "$uninstall_key" DisplayName)" "Conciliador contable y bancario"
check "versión en los programas instalados" equals "$(reg_value "$uninstall_key" DisplayVersion)" "$version"
check "desinstalador en los programas instalados" equals "$(reg_value "$uninstall_key" UninstallString)" \
  "\"$inst_win\\desinstalar.exe\" /CurrentUser"
check "nada se instaló para todos los usuarios" reg_absent 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Conciliador'

echo "== the installed program, started as the shortcut starts it"
# The shortcut gives no arguments; the program would open the page itself.
up=0
start_installed "$inst" "$work/first.out" && up=1
first=$started
check "el programa instalado atiende en el puerto 5050" test $up = 1
check "la página se sirve" bash -c 'curl -s --max-time 10 http://127.0.0.1:5050/ | grep -q "<html"'
check "cargar el ejemplo" equals "$(api -X POST -d '{}' http://127.0.0.1:5050/api/load_sample | json_field success)" True
check "conciliación automática del ejemplo" equals \
  "$(api -X POST -d '{}' http://127.0.0.1:5050/api/auto_reconcile | json_field groups_created)" 8
check "la conciliación se guarda en la carpeta de datos del usuario" bash -c "ls '$data'/*.sqlite >/dev/null"
check "se abrió la página del programa" page_opened http://localhost:5050

echo "== a second start through the shortcut reaches the first"
: >"$browser_file"
check "el segundo arranque termina" timeout 60 wine start /wait "$(winepath -w "$start_menu/Conciliador.lnk")"
check "el segundo arranque abre la página del primero" page_opened http://localhost:5050
check "no hay un segundo servidor" bash -c '! curl -s -o /dev/null --max-time 2 http://127.0.0.1:5051/'
second_out=$(cd "$inst" && timeout 60 wine ./conciliador.exe --no-browser 2>&1 | tr -d '\r') || true
check "el segundo arranque lo dice en la consola" grep -q "ya está abierto en http://localhost:5050" <<<"$second_out"
check "el primero sigue con su conciliación" equals \
  "$(api http://127.0.0.1:5050/api/state | json_field next_match_id)" 9

echo "== a saved session opened with the command of its file type"
session_win='C:\Conciliación de prueba.conciliacion'
session_file=$(unix_path "$session_win")
token=$(api http://127.0.0.1:5050/api/session | json_field download_token)
api -o "$session_file" "http://127.0.0.1:5050/api/session/download?token=$token"
check "la conciliación guardada se descargó" test -s "$session_file"
check "empezar una conciliación nueva" equals "$(api -X POST -d '{}' http://127.0.0.1:5050/api/session/new | json_field success)" True
open_command=$(reg_value 'HKCU\Software\Classes\Conciliador.Conciliacion\shell\open\command')
# Run from a batch file, as the command line is (Wine would quote its quotes
# on the way from here); the file's name is plain, its path has accents
# through the shell below.
user_win='C:\sesion_del_usuario.conciliacion'
cp "$session_file" "$(unix_path "$user_win")"
printf '%s\r\n' "@${open_command//%1/$user_win}" >"$(unix_path 'C:\abrir.cmd')"
: >"$browser_file"
check "la orden de apertura termina" timeout 120 wine cmd /c 'C:\abrir.cmd'
check "la página del programa abierto ofrece el archivo" wait_offered "sesion_del_usuario.conciliacion"
check "la orden de apertura abre la página del programa abierto" page_opened http://localhost:5050
check "abrir la conciliación ofrecida" equals \
  "$(api -X POST -d '{}' http://127.0.0.1:5050/api/session/open_offer | json_field message)" \
  "Conciliación «sesion_del_usuario.conciliacion» abierta."
check "la conciliación abierta es la guardada" equals \
  "$(api http://127.0.0.1:5050/api/state | json_field next_match_id)" 9

echo "== installing and uninstalling while the program runs"
rc=0
timeout 300 wine start /wait "$(winepath -w "$installer")" /S || rc=$?
check "instalar sobre el programa abierto termina con error" test "$rc" = 3
# In place (_?=): the uninstaller would otherwise go on in a copy of itself
# that nothing here could wait for.
rc=0
timeout 120 wine start /wait "$inst_win\\desinstalar.exe" /S "_?=$inst_win" || rc=$?
check "desinstalar con el programa abierto termina con error" test "$rc" = 3
check "desinstalar con el programa abierto no quita nada" test -f "$inst/conciliador.exe" -a -f "$inst/static/index.html"
check "el programa abierto sigue atendiendo" equals \
  "$(api http://127.0.0.1:5050/api/state | json_field next_match_id)" 9

check "cerrar el programa" bash -c 'curl -s -X POST --max-time 10 http://127.0.0.1:5050/api/shutdown | grep -q success'
wait "$first" || true
sessions_before=$(ls "$data"/*.sqlite 2>/dev/null | wc -l)
check "hay conciliaciones guardadas" test "$sessions_before" -ge 1

echo "== installing again over it (an update)"
echo "// de una versión anterior" >"$inst/static/version_anterior.js"
wine reg add "$uninstall_key" /v DisplayVersion /d 0.9.0 /f >/dev/null 2>&1
check "la actualización termina bien" timeout 300 wine start /wait "$(winepath -w "$installer")" /S
check "la actualización deja su versión en los programas instalados" equals \
  "$(reg_value "$uninstall_key" DisplayVersion)" "$version"
check "la actualización quita archivos de página viejos" test ! -e "$inst/static/version_anterior.js"
check "la actualización deja el programa" test -f "$inst/conciliador.exe"
check "la actualización conserva las conciliaciones" equals "$(ls "$data"/*.sqlite | wc -l)" "$sessions_before"

echo "== silent uninstall"
rc=0
timeout 120 wine start /wait "$inst_win\\desinstalar.exe" /S || rc=$?
check "el desinstalador arranca (estado $rc)" test "$rc" = 0
check "se quitó el programa" wait_gone "$inst"
check "se quitó el acceso del menú Inicio" test ! -e "$start_menu/Conciliador.lnk"
check "se quitó el acceso del escritorio" test ! -e "$desktop/Conciliador.lnk"
check "se quitó el tipo de archivo" reg_absent 'HKCU\Software\Classes\.conciliacion'
check "se quitó la orden de apertura" reg_absent 'HKCU\Software\Classes\Conciliador.Conciliacion'
check "se quitó de los programas instalados" reg_absent "$uninstall_key"
check "se conservan las conciliaciones" equals "$(ls "$data"/*.sqlite 2>/dev/null | wc -l)" "$sessions_before"

echo "== install for all users"
program_files=$(win_env ProgramW6432)
all_win="$program_files\\Conciliador"
all=$(unix_path "$all_win")
public_desktop=$(unix_path "$(win_env PUBLIC)\\Desktop")
common_menu=$(unix_path "$(win_env ProgramData)\\Microsoft\\Windows\\Start Menu\\Programs")
check "el instalador para todos termina bien" timeout 300 wine start /wait "$(winepath -w "$installer")" /S /AllUsers
check "instalado en Program Files" test -f "$all/conciliador.exe"
check "acceso del menú Inicio de todos" shortcut_targets "$common_menu/Conciliador.lnk" "$all_win\\conciliador.exe"
check "acceso del escritorio de todos" shortcut_targets "$public_desktop/Conciliador.lnk" "$all_win\\conciliador.exe"
check "tipo de archivo para todos" equals "$(reg_value 'HKLM\Software\Classes\.conciliacion')" Conciliador.Conciliacion
check "en los programas instalados de todos" equals \
  "$(reg_value 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Conciliador' DisplayVersion)" "$version"
check "el programa para todos atiende en el puerto 5050" start_installed "$all" "$work/all.out"
all_program=$started
check "empezar una conciliación nueva" equals "$(api -X POST -d '{}' http://127.0.0.1:5050/api/session/new | json_field success)" True
: >"$browser_file"
check "abrir la conciliación guardada con el shell" timeout 120 wine start /wait "$session_win"
check "por el tipo de archivo, la página ofrece el archivo" wait_offered "Conciliación de prueba.conciliacion"
check "por el tipo de archivo, se abre la página del programa abierto" page_opened http://localhost:5050
check "cerrar el programa para todos" bash -c 'curl -s -X POST --max-time 10 http://127.0.0.1:5050/api/shutdown | grep -q success'
wait "$all_program" || true
sessions_before=$(ls "$data"/*.sqlite 2>/dev/null | wc -l)
check "el desinstalador para todos arranca" timeout 120 wine start /wait "$all_win\\desinstalar.exe" /AllUsers /S
check "se quitó el programa de Program Files" wait_gone "$all"
check "se quitó el acceso del escritorio de todos" test ! -e "$public_desktop/Conciliador.lnk"
check "se quitó el tipo de archivo de todos" reg_absent 'HKLM\Software\Classes\.conciliacion'
check "se conservan las conciliaciones del usuario" equals "$(ls "$data"/*.sqlite 2>/dev/null | wc -l)" "$sessions_before"

echo "Installer tests under Wine: $passed passed, $failed failed, in $((SECONDS - t0)) s"
((failed == 0 && passed > 0))
