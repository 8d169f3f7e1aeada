#!/usr/bin/env bash
# DLL search: the elevated program runs from a copy in the user's temp folder,
# where any program of the user can put a file. DLLs named like the libraries
# it loads lie beside it there, and Wine is told to prefer a native DLL to
# its own for those names (as Windows takes a DLL from the program's folder
# first): the program must take every one of them from System32 all the same.
# A control run shows that a program which takes such a DLL by its bare name
# does get the planted one.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin dll_search
: "${PLANTED_DLL:?the build passes the planted DLL}"

# The libraries the program loads by name itself, and bcrypt.dll, which the
# import table of earlier builds named. version.dll is left out: Wine's own
# user32 imports it, so Wine takes it from the program's folder before any
# code of the program runs. Windows resolves what a Known DLL such as user32
# imports from System32, so there the program's own loads (from System32,
# below) are what counts.
names=(msftedit riched20 bcrypt)
overrides="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}$(IFS=,; echo "${names[*]}"),version=n,b"
# The folder stands for the user's temp folder: what counts is that the DLLs
# lie beside the program.
temp_unix="$WINEPREFIX/drive_c/Ferrule DLL search"
temp_win='C:\Ferrule DLL search'
rm -rf "$temp_unix"
mkdir -p "$temp_unix"
plant() {  # NAME...
  rm -f "$temp_unix"/*.dll "$temp_unix"/*.loaded
  local name
  for name in "$@"; do cp "$PLANTED_DLL" "$temp_unix/$name.dll"; done
}
loaded() { (cd "$temp_unix" && ls -- *.loaded 2>/dev/null | sed 's/\.loaded$//' | sort | tr '\n' ' '); }

# Control: the UI driver imports version.dll by name and gets the planted one.
plant version
cp "$UIDRIVER_EXE" "$temp_unix/uidriver.exe"
(cd "$temp_unix" && WINEDLLOVERRIDES=$overrides "$WINE" "$temp_win\\uidriver.exe" osversion \
   </dev/null >>"$ARTIFACTS/control.out" 2>&1)
expect_eq "control: a program that takes version.dll by its name gets the planted one" "$(loaded)" "version.dll "
rm -f "$temp_unix/uidriver.exe"

# The executable imports only Known DLLs, which Windows never takes from the
# program's folder, and comctl32, which the manifest binds to its
# side-by-side assembly.
objdump=$(command -v x86_64-w64-mingw32-objdump || command -v objdump)
imports=$("$objdump" -p "$FERRULE_EXE" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p' | tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
known=' advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll shell32.dll shlwapi.dll user32.dll '
others=
for dll in $imports; do [[ "$known" == *" $dll "* ]] || others+="$dll "; done
expect_eq "ferrule.exe imports only Known DLLs and comctl32 (imports: $imports)" "$others" ""

# The program itself, beside the DLLs it loads by name.
plant "${names[@]}"
cp "$FERRULE_EXE" "$temp_unix/ferrule.exe"
if ui --timeout 1 wait gone >/dev/null 2>&1; then :; else
  echo "a Ferrule window is already open" >&2
  exit 1
fi
(cd "$temp_unix" && FERRULE_JOURNAL=$(z_drive "$JOURNAL") WINEDLLOVERRIDES=$overrides \
   exec "$WINE" "$temp_win\\ferrule.exe" \
   </dev/null >>"$ARTIFACTS/ferrule.out" 2>&1) &
FERRULE_PID=$!
if ui --timeout 60 wait >/dev/null; then
  pass "ferrule.exe comes up beside the planted DLLs"
else
  fail "ferrule.exe comes up beside the planted DLLs"
fi
# At start the program loads the rich edit library (the activity log) and
# version.dll (its own version for the status bar); bcrypt.dll stood in the
# import table of earlier builds and is now taken only when it is needed.
: "${FERRULE_FILE_VERSION:?the build passes the version it stamps into ferrule.exe}"
expect_eq "the status bar shows the program's version" "$(ui status 1)" "$FERRULE_FILE_VERSION"
expect_regex "the activity log is System32's rich edit control" "$(ui log | head -n 1)" 'Started from: '
ferrule_stop
expect_eq "no planted DLL was loaded" "$(loaded)" ""
rm -rf "$temp_unix"

e2e_end
