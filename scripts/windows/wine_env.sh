# Sourced: a headless Wine prefix for running the Windows programs.
#   source scripts/windows/wine_env.sh
# With WINEPREFIX naming a prefix made already, that one is used. Otherwise a
# new one is made in a temporary folder (wineboot, some seconds), so that runs
# at the same time on one machine share no Wine server; wine_env_end stops its
# server and removes it. No display: no window or dialog can open, and Mono
# and Gecko (which Wine would offer to install) are turned off.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=
unset WAYLAND_DISPLAY
# Wine passes file names and arguments between Linux and the program in the
# locale's character set: UTF-8, as on a Windows where the program runs.
export LC_ALL=C.UTF-8
wine_env_own=""
if [[ -z ${WINEPREFIX:-} || ! -f $WINEPREFIX/system.reg ]]; then
  wine_env_own=$(mktemp -d "${TMPDIR:-/tmp}/conciliador-wine.XXXXXX")
  export WINEPREFIX=$wine_env_own/prefix
  wine_env_t0=$SECONDS
  # wineboot returns before the prefix's services have finished setting it
  # up; waiting for the server to end makes the prefix complete.
  if ! timeout 600 wineboot -i >"$wine_env_own/wineboot.log" 2>&1 ||
    ! timeout 600 wineserver -w || [[ ! -f $WINEPREFIX/system.reg ]]; then
    cat "$wine_env_own/wineboot.log" >&2
    echo "could not make a Wine prefix in $WINEPREFIX" >&2
    exit 1
  fi
  echo "Wine prefix made in $((SECONDS - wine_env_t0)) s: $WINEPREFIX"
fi

# One Wine server, with its system services, for the whole run, so that a
# program started by a test does not also wait for them to start.
wine_env_start() {
  if [[ -n $wine_env_own ]]; then wineserver -p; fi
  timeout 300 wine cmd /c exit >/dev/null 2>&1 || true
}

wine_env_end() {
  if [[ -n $wine_env_own ]]; then
    timeout 60 wineserver -k 2>/dev/null || true
    timeout 60 wineserver -w 2>/dev/null || true
    # The server writes the registry as it ends, which can be a moment later.
    local attempt
    for attempt in 1 2 3 4 5; do
      rm -rf "$wine_env_own" 2>/dev/null && break
      sleep 2
    done
    wine_env_own=""
  fi
}
