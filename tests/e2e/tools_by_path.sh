#!/usr/bin/env bash
# Tools by their full path: the elevated program runs from a copy in the
# user's temp folder, where any program of the user can put a file, and
# Windows looks for a program started by its bare name first in the folder
# of the program that starts it. Programs named like the tools the program
# runs lie beside it: the connect sequence (the certificate through
# PowerShell, the SQL Server discovery through sqlcmd) and a reconnect run
# the machine's own tools all the same, and none of the planted ones.
# A control shows that Wine does start a planted program by its bare name.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin tools_by_path
: "${PLANTED_TOOL:?the build passes the planted program}"
machine_reset || e2e_end

folder="$WINEPREFIX/drive_c/Ferrule"
names=(SQLCMD.exe powershell.exe Powershell.exe cmd.exe net.exe sc.exe wscript.exe whoami.exe)
mkdir -p "$folder"
plant() {
  rm -f "$folder"/*.ran
  local name
  for name in "${names[@]}"; do cp "$PLANTED_TOOL" "$folder/$name"; done
}
ran() { (cd "$folder" && ls -- *.ran 2>/dev/null | sed 's/\.ran$//' | sort | tr '\n' ' '); }
trap 'e2e_cleanup; for name in "${names[@]}"; do rm -f "$folder/$name" "$folder/$name.ran"; done' EXIT

# Control: a program in that folder that starts "SQLCMD" by its bare name,
# from another current folder.
plant
cp "$PLANTED_TOOL" "$folder/starter.exe"
(cd "$WINEPREFIX/drive_c" && "$WINE" 'C:\Ferrule\starter.exe' SQLCMD -? </dev/null >>"$ARTIFACTS/control.out" 2>&1)
rm -f "$folder/starter.exe" "$folder/starter.exe.ran"
expect_contains "control: a bare name starts the program beside the starter" "$(ran)" "SQLCMD.exe"

plant
ferrule_start || { fail "ferrule.exe comes up beside the planted programs"; e2e_end; }
wait_log_beyond '^MSSQLSERVER selected as defaultinstance$' 0 || fail "the connect sequence selects the default instance"
reconnect
wait_log_beyond '^MSSQLSERVER selected as defaultinstance$' 1 || fail "the reconnect selects the default instance"
ferrule_stop
expect_eq "no planted program ran" "$(ran)" ""

expect_ne "the machine's sqlcmd answered" "$(journal_records sqlcmd | grep -c .)" 0
expect_ne "the machine's PowerShell answered" "$(journal_records powershell | grep -c .)" 0
log=$(cat "$ARTIFACTS/log-at-end.txt")
expect_regex "the log names the sqlcmd found and its version" "$log" \
  'sqlcmd: C:\\Program Files\\Microsoft SQL Server\\.*\\SQLCMD\.EXE, version [0-9]+\.'
e2e_end
