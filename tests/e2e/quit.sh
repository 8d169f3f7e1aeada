#!/usr/bin/env bash
# Quit ends the program with exit code 0.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin quit
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }

ui log >"$ARTIFACTS/log.txt"
pid=$FERRULE_PID
expect_eq "Quit ends the process; the driver reads exit code 0" "$(ui quit)" 0
expect_eq "the Wine process ends with 0 as well" "$(end_status "$pid")" 0
FERRULE_PID=
expect_ok "no Ferrule window is left" ui --timeout 5 wait gone
e2e_end
