#!/usr/bin/env bash
# Runs a Windows console program of the build under Wine, in the session the
# end-to-end fixture started (or, by hand, in the WINEPREFIX and DISPLAY of
# the caller). Arguments after the program that are existing Linux paths are
# handed over as Windows paths.
#
#   run_under_wine.sh PROGRAM.exe [ARG...]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../../.." && pwd)

envfile=${FERRULE_E2E_ENV:-${FERRULE_BUILD_DIR:+$FERRULE_BUILD_DIR/e2e-session.env}}
if [ -n "$envfile" ] && [ -f "$envfile" ]; then
  # shellcheck disable=SC1090
  . "$envfile"
fi
if [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
  echo "run_under_wine: no Wine session (WINEPREFIX and DISPLAY, or FERRULE_BUILD_DIR/e2e-session.env)" >&2
  exit 1
fi
# shellcheck source=../../../sim/wine-env.sh
. "$source_dir/sim/wine-env.sh"

windows_path() {
  local p
  p=$(readlink -f "$1")
  printf 'Z:%s' "${p//\//\\}"
}

program=$(windows_path "$1")
shift
args=()
for a in "$@"; do
  if [ -e "$a" ]; then args+=("$(windows_path "$a")"); else args+=("$a"); fi
done
# Wine's own background programs (services, the desktop) may start with this
# run and outlive it. They must inherit neither our standard output nor any
# other descriptor of our caller (ctest, ninja), or the caller waits for them:
# the program writes to a file, and every other descriptor is closed.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
rc=0
(
  for fd in /proc/"$BASHPID"/fd/*; do
    fd=${fd##*/}
    if [ "$fd" -gt 2 ] 2>/dev/null; then eval "exec $fd>&-"; fi
  done
  exec "$WINE" "$program" "${args[@]}" </dev/null >"$out" 2>&1
) || rc=$?
cat "$out"
exit "$rc"
