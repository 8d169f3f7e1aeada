#!/usr/bin/env bash
# Long work in plain sight: the played SQL Server holds a restore midway.
# Meanwhile the window answers, its status bar names the running program
# with its time and share done, and the quit control reads "Cancel". A click
# on it asks before it ends sqlcmd; No lets the restore go on, Yes ends it:
# the log names what was ended, the result line says the command was ended
# by the user during sqlcmd, no file of the backup is restored and the quit control
# reads "Quit" again; no sqlcmd is left and Quit then ends the program with 0.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin long_work
# shellcheck source=tests/e2e/db_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/db_lib.sh"
hold="$WINEPREFIX/drive_c/hold-long-work"
export FERRULE_SIM_HOLD_RESTORE='C:\hold-long-work'
trap 'rm -f "$hold"; e2e_cleanup' EXIT
machine_reset || e2e_end
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
# Wine's folder dialog ignores the first selection of a session.
ui click choose_destination -- folder 'C:\Media' -- wait >/dev/null
ui click choose_media_folder -- folder 'C:\Media\BC14' -- answer ok >/dev/null
ui wait >/dev/null
id=LongNAV
ui settext installation_id "$id" >/dev/null
expect_eq "Before: the quit control reads Quit" "$(ui get quit)" Quit

touch "$hold"
lines=$(log_count '')
ui click install_cronus >/dev/null || fail "Cronus: Install Cronus database is pressed"
ui --timeout 120 wait log '50 percent processed.' >/dev/null || fail "Held: the restore reports half of it"
# The window answers while sqlcmd runs: a driver call that must go through
# its message queue comes back.
expect_ok "Held: the window answers within a second" ui --timeout 1 get installation_id
expect_ne "Held: the played sqlcmd runs" "$(pgrep -fic 'sqlcmd(\.exe)?"? -')" 0
activity=$(ui status 0)
printf '%s\n' "$activity" >"$ARTIFACTS/status-held.txt"
expect_regex "Held: the status bar names sqlcmd, its time and share done" "$activity" \
  '[Ss][Qq][Ll][Cc][Mm][Dd](\.[Ee][Xx][Ee])?, [0-9]+ s, 50 %$'
expect_eq "Held: the quit control reads Cancel" "$(ui get quit)" Cancel
expect_word "Held: ... and can be clicked" "$(ui state quit)" enabled
screenshot held

# No: the restore goes on.
box=$(ui click quit -- answer no)
printf '%s\n' "$box" >"$ARTIFACTS/box-no.txt"
expect_regex "Cancel: the question names sqlcmd" "$box" 'End [Ss][Qq][Ll][Cc][Mm][Dd](\.[Ee][Xx][Ee])? now\?'
sleep 1
expect_eq "Cancel, No: sqlcmd runs on" "$(ui get quit)" Cancel
# Yes: sqlcmd is ended.
box=$(ui click quit -- answer yes)
ui --timeout 60 wait >/dev/null || fail "Cancel, Yes: the command ends"
rm -f "$hold"
texts=$(log_texts "$(ui log)" | tail -n +"$((lines + 1))")
printf '%s\n' "$texts" >"$ARTIFACTS/log-cancel.txt"
expect_regex "Cancel, Yes: the log names what was ended and for which step" "$texts" \
  '^Ended by the user: [Ss][Qq][Ll][Cc][Mm][Dd](\.[Ee][Xx][Ee])? \(.+\)$'
expect_eq "Cancel, Yes: one result line" "$(grep -cE '^(Done|Failed|Not checked): ' <<<"$texts")" 1
expect_regex "Cancel, Yes: it says the command was ended by the user" "$texts" \
  '^Failed: ended by the user during [Ss][Qq][Ll][Cc][Mm][Dd]'
expect_eq "Cancel, Yes: no file of the backup was restored" "$(db_state "$id" | grep -c "${id}_1.mdf")" 0
expect_eq "After: the quit control reads Quit again" "$(ui get quit)" Quit
expect_eq "After: the status bar names no program" "$(ui status 0 | grep -ciE 'sqlcmd(\.exe)?, [0-9]+ s')" 0
expect_eq "After: no sqlcmd is left running" "$(pgrep -fic 'sqlcmd(\.exe)?"? -')" 0
expect_word "After: the window is ready for the next command" "$(ui state install_cronus)" enabled
pid=$FERRULE_PID
ui click quit >/dev/null
end_status "$pid" 60 >"$ARTIFACTS/exit-status"
FERRULE_PID=
expect_eq "Quit: the program ends with 0" "$(cat "$ARTIFACTS/exit-status")" 0
e2e_end
