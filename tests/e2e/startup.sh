#!/usr/bin/env bash
# Start-up: the window comes up ready, titled, with the program's version in
# the status bar, the connect sequence's first three log lines and its
# connection to SQL Server (sql_startup looks at that in detail).
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin startup
ferrule_start || { fail "ferrule.exe comes up and reports Ready..."; e2e_end; }
pass "ferrule.exe comes up and reports Ready..."
screenshot startup

window=$(ui window)
expect_regex "the window title begins with Ferrule" "$(head -n 1 <<<"$window")" '^Ferrule'
expect_eq "the client area is 1000 x 640" "$(sed -n 3p <<<"$window")" "1000 640"
expect_eq "status field 0" "$(ui status 0)" "Ready..."

: "${FERRULE_FILE_VERSION:?the build passes the version it stamps into ferrule.exe}"
expect_eq "ferrule.exe carries the build's FileVersion" \
  "$(ui version 'C:\Ferrule\ferrule.exe')" "$FERRULE_FILE_VERSION"
expect_eq "status field 1 shows the program version" "$(ui status 1)" "$FERRULE_FILE_VERSION"

log=$(ui log)
printf '%s\n' "$log" >"$ARTIFACTS/log.txt"
# A 64-bit process sees the native folder under "ProgramFiles" already.
env=$(ui env ProgramFiles -- env 'ProgramFiles(x86)')
programfiles=$(sed -n 1p <<<"$env")
programfiles_x86=$(sed -n 2p <<<"$env")
expect_eq "the connect sequence's first three lines, in order" "$(log_texts "$log" | head -n 3)" \
  "Started from: C:\\Ferrule\\
programfiles:$programfiles
programfiles(x86):$programfiles_x86"
stamp='^[0-9]{4}/(0[1-9]|1[0-2])/(0[1-9]|[12][0-9]|3[01]) ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] '
expect_regex "a log line is stamped YYYY/MM/DD hh:mm:ss" "$(head -n 1 <<<"$log")" "${stamp}Started from: "
# Every line that starts with a digit is a stamped line; nothing else may
# look half like one.
bad=$(grep -E '^[0-9]' <<<"$log" | grep -vE "$stamp" | head -n 3)
expect_eq "every stamped line has the full stamp" "$bad" ""
expect_eq "the sequence ran once" "$(log_texts "$log" | grep -c '^Started from: ')" 1
# On the simulated machine the sequence ends connected to its default instance.
expect_line "the sequence connects to the running default instance" "$(log_texts "$log")" \
  "Default Instance: MSSQLSERVER"

e2e_end
