#!/usr/bin/env bash
# Prepares a Wine prefix as the simulated Windows machine, once.
#
#   sim/prepare-prefix.sh PREFIX [win10|win7]
#
# A prefix that was prepared by this same version of the preparation is left
# as it is, so calling this again costs nothing. Run it before a persistent
# wineserver is started for the prefix: a first preparation waits for its own
# wineserver to end, so that the registry is on disk.
set -euo pipefail

# Bump when the preparation below changes: prefixes prepared before are redone.
preparation=3

prefix=${1:?usage: prepare-prefix.sh PREFIX [win10|win7]}
version=${2:-win10}
case $version in win10|win7) ;; *) echo "prepare-prefix: unknown Windows version $version" >&2; exit 2 ;; esac

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=sim/wine-env.sh
. "$here/wine-env.sh"

marker="$prefix/.ferrule-machine"
wanted="preparation $preparation $version"
if [ -f "$marker" ] && [ "$(cat "$marker")" = "$wanted" ]; then
  exit 0
fi

# A half-made or outdated prefix is made again from nothing.
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX=$prefix

echo "prepare-prefix: creating $prefix ($version)"
"$WINE" wineboot -i >/dev/null 2>&1
"$WINE" winecfg -v "$version" >/dev/null 2>&1
# A crashing program must end, not wait behind a crash dialog nobody sees.
"$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
# Windows inside one virtual desktop of the display: Wine then draws their
# frames and titles itself, which a bare Xvfb without a window manager would
# leave out of every screenshot.
"$WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
"$WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null 2>&1
timeout 120 "$WINESERVER" -w
# The user's shell folders are links into the Unix home: a simulated machine
# keeps its desktop and documents to itself, so shortcuts and dialogs never
# touch the real home.
for link in "$prefix"/drive_c/users/*/*; do
  if [ -L "$link" ]; then rm -f "$link" && mkdir -p "$link"; fi
done

echo "$wanted" >"$marker"
