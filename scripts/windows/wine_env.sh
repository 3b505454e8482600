# Sourced: sets up a headless Wine prefix of our own for running the Windows
# programs (made once; `wineboot` takes a few seconds the first time).
#   source scripts/windows/wine_env.sh PREFIX_DIR
export WINEPREFIX=${1:?usage: source wine_env.sh PREFIX_DIR}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$WINEPREFIX"
  timeout 300 wineboot -i >/dev/null 2>&1 || true
  timeout 60 wineserver -w || true
fi
