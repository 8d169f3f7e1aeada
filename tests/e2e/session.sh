#!/usr/bin/env bash
# The Wine session the end-to-end scenarios share (the ctest fixture
# wine_session):
#
#   session.sh start   prepares the prefixes, starts Xvfb on a free display and
#                      a persistent wineserver for each prefix, writes the
#                      environment file the scenarios source, and installs the
#                      simulated machine (sim/) into the Windows 10 prefix
#   session.sh stop    stops what start started, by process id and wineserver -k
#
# Started by ctest, the session also ends when that ctest ends without
# running the stop (interrupted), so that the next run does not wait for it.
#
# FERRULE_BUILD_DIR names the build directory that holds the prefixes
# (wineprefix, wineprefix-win7) and the environment file (e2e-session.env).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=${FERRULE_BUILD_DIR:?FERRULE_BUILD_DIR names the build directory}
envfile=${FERRULE_E2E_ENV:-$build/e2e-session.env}
state="$build/e2e-session.state"
prefix10="$build/wineprefix"
prefix7="$build/wineprefix-win7"

# shellcheck source=sim/wine-env.sh
. "$source_dir/sim/wine-env.sh"

# Stops the session whose Xvfb has that process id, if it is still the current one.
stop_if() {
  local session_xvfb_pid=
  # shellcheck disable=SC1090
  [ -f "$state" ] && . "$state"
  if [ "$session_xvfb_pid" = "$1" ]; then stop; fi
}

stop() {
  local session_prefixes='' session_xvfb_pid=''
  if [ -f "$state" ]; then
    # shellcheck disable=SC1090
    . "$state"
    for prefix in $session_prefixes; do
      WINEPREFIX=$prefix "$WINESERVER" -k >/dev/null 2>&1 || true
    done
    if [ -n "${session_xvfb_pid:-}" ] && kill -0 "$session_xvfb_pid" 2>/dev/null &&
       grep -q Xvfb "/proc/$session_xvfb_pid/cmdline" 2>/dev/null; then
      kill "$session_xvfb_pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$session_xvfb_pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -f "$state"
  fi
  rm -f "$envfile"
}

start() {
  # One session a build directory at a time: a second run waits here until
  # the first one's stop. The lock passes to Xvfb, which holds it for as long
  # as the session lives, so a session whose Xvfb died frees it by itself.
  exec 9>"$build/e2e-session.lock"
  if ! flock -w 1800 9; then
    echo "session: another end-to-end run keeps $build busy" >&2
    exit 1
  fi
  stop  # what an interrupted run left behind
  "$source_dir/sim/prepare-prefix.sh" "$prefix10" win10 9>&-
  "$source_dir/sim/prepare-prefix.sh" "$prefix7" win7 9>&-

  # Xvfb picks a free display itself and tells which on the descriptor.
  local displayfile="$build/e2e-display"
  rm -f "$displayfile"
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    3>"$displayfile" </dev/null >"$build/e2e-xvfb.log" 2>&1 &
  local xvfb=$!
  echo "session_xvfb_pid=$xvfb" >"$state"
  echo "session_prefixes='$prefix10 $prefix7'" >>"$state"
  for _ in $(seq 100); do
    [ -s "$displayfile" ] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$build/e2e-xvfb.log" >&2; echo "session: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
  done
  local display
  display=":$(tr -d '[:space:]' <"$displayfile")"
  [ "$display" != ":" ] || { echo "session: Xvfb named no display" >&2; exit 1; }

  # Services die with an idle wineserver: keep one running for the whole run.
  for prefix in "$prefix10" "$prefix7"; do
    WINEPREFIX=$prefix setsid "$WINESERVER" -p </dev/null >/dev/null 2>&1 9>&-
  done

  cat >"$envfile" <<ENV
# Written by tests/e2e/session.sh start; removed by session.sh stop.
export DISPLAY=$display
export WINEPREFIX=$prefix10
export FERRULE_WIN7_PREFIX=$prefix7
export WINEARCH=$WINEARCH
export WINEDEBUG=$WINEDEBUG
export WINEDLLOVERRIDES='$WINEDLLOVERRIDES'
export WINE=$WINE
export WINESERVER=$WINESERVER
${WINELOADER:+export WINELOADER=$WINELOADER}
ENV
  local owner=$PPID
  if [ "$(cat "/proc/$owner/comm" 2>/dev/null)" = ctest ]; then
    # shellcheck disable=SC2016  # expanded by the watchdog's own shell
    setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 2; done; exec bash "$2" stop-if "$3"' \
      watchdog "$owner" "${BASH_SOURCE[0]}" "$xvfb" </dev/null >/dev/null 2>&1 9>&- &
  fi

  # The Windows 10 prefix is the simulated SQL Server machine. Installed
  # inside the session, so that its services come up in the session's
  # wineserver and stay up; installing again is cheap and picks up the
  # programs the last build made. The Windows 7 prefix stays a bare Windows.
  if ! DISPLAY=$display "$source_dir/sim/install-machine.sh" "$prefix10" "$build" \
       </dev/null >"$build/e2e-machine.log" 2>&1 9>&-; then
    cat "$build/e2e-machine.log" >&2
    echo "session: the simulated machine could not be installed into $prefix10" >&2
    exit 1
  fi
  echo "session: DISPLAY=$display WINEPREFIX=$prefix10 (the simulated machine; and $prefix7)"
}

case ${1:-} in
  start) start ;;
  stop) stop ;;
  stop-if) stop_if "${2:?}" ;;
  *) echo "usage: session.sh start|stop" >&2; exit 2 ;;
esac
