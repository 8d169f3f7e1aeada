#!/usr/bin/env bash
# DLL search: the elevated program runs from a copy in the user's temp folder,
# where any program of the user can put a file. DLLs named like the libraries
# it loads lie beside it there, and Wine is told to prefer a native DLL to
# its own for those names (as Windows takes a DLL from the program's folder
# first): the program must take every one of them from System32 all the same.
# A control run shows that a program which loads them by bare name does get
# the planted ones.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin dll_search
: "${PLANTED_DLL:?the build passes the planted DLL}"

# The libraries the program loads by name itself, and those the import table
# of an earlier build named.
names=(msftedit riched20 version bcrypt)
overrides="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}$(IFS=,; echo "${names[*]}")=n,b"
temp_unix="$WINEPREFIX/drive_c/users/$USER/Temp/Ferrule DLL search"
temp_win="C:\\users\\$USER\\Temp\\Ferrule DLL search"
rm -rf "$temp_unix"
mkdir -p "$temp_unix"
plant() {
  rm -f "$temp_unix"/*.loaded
  local name
  for name in "${names[@]}"; do cp "$PLANTED_DLL" "$temp_unix/$name.dll"; done
}
loaded() { (cd "$temp_unix" && ls -- *.loaded 2>/dev/null | sed 's/\.loaded$//' | sort | tr '\n' ' '); }

# Control: the UI driver imports version.dll by name and gets the planted one.
plant
cp "$UIDRIVER_EXE" "$temp_unix/uidriver.exe"
(cd "$temp_unix" && WINEDLLOVERRIDES=$overrides "$WINE" "$temp_win\\uidriver.exe" osversion \
   </dev/null >>"$ARTIFACTS/control.out" 2>&1)
expect_eq "control: a program that takes version.dll by its name gets the planted one" "$(loaded)" "version.dll "
rm -f "$temp_unix/uidriver.exe"

# The program itself, beside the same DLLs.
plant
cp "$FERRULE_EXE" "$temp_unix/ferrule.exe"
if ui --timeout 1 wait gone >/dev/null 2>&1; then :; else
  echo "a Ferrule window is already open" >&2
  exit 1
fi
(cd "$temp_unix" && WINEDLLOVERRIDES=$overrides exec "$WINE" "$temp_win\\ferrule.exe" \
   </dev/null >>"$ARTIFACTS/ferrule.out" 2>&1) &
FERRULE_PID=$!
if ui --timeout 60 wait >/dev/null; then
  pass "ferrule.exe comes up beside the planted DLLs"
else
  fail "ferrule.exe comes up beside the planted DLLs"
fi
# At start the program loads version.dll (its own version for the status
# bar) and the rich edit library (the activity log); bcrypt.dll stood in the
# import table of earlier builds and is now taken only when it is needed.
: "${FERRULE_FILE_VERSION:?the build passes the version it stamps into ferrule.exe}"
expect_eq "the version comes from System32's version.dll" "$(ui status 1)" "$FERRULE_FILE_VERSION"
expect_regex "the activity log is System32's rich edit control" "$(ui log | head -n 1)" 'Started from: '
ferrule_stop
expect_eq "no planted DLL was loaded" "$(loaded)" ""
rm -rf "$temp_unix"

e2e_end
