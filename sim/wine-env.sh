# shellcheck shell=bash
# Sourced by the scripts that run Wine: picks the Wine loader and quiets Wine.
#
# Sets WINE (the loader to run Windows programs with) and WINESERVER, and
# exports the settings every run shares. On a machine whose kernel cannot run
# 32-bit programs the "wine" wrapper fails; the 64-bit loader is then used
# directly, which is all a 64-bit prefix needs.

export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompts: nothing here needs .NET or HTML.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

if [ -z "${WINE:-}" ]; then
  if wine --version >/dev/null 2>&1; then
    WINE=wine
  else
    for candidate in "$(command -v wine64 2>/dev/null || true)" /usr/lib/wine/wine64 /usr/lib64/wine/wine64; do
      if [ -n "$candidate" ] && [ -x "$candidate" ] && "$candidate" --version >/dev/null 2>&1; then
        WINE=$candidate
        export WINELOADER=$candidate
        break
      fi
    done
  fi
fi
if [ -z "${WINE:-}" ]; then
  echo "wine-env: no working Wine loader (install wine and wine64)" >&2
  return 1 2>/dev/null || exit 1
fi
WINESERVER=${WINESERVER:-wineserver}
