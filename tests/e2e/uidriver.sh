#!/usr/bin/env bash
# The driver itself, on its check window: every command must reach the
# control or dialog it names, and the window's owner must hear of it as of a
# user's action (the check window logs every notification it receives).
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin uidriver

: "${UIDRIVER_CHECK_EXE:?}"
# shellcheck disable=SC2034  # read by ui in lib.sh
UI_OPTIONS=(--title "uidriver check" --timeout 20)
# The check window's controls are its own, not the program's: by number.
# shellcheck disable=SC2034  # read by control_id in lib.sh
UI_CONTROL_NUMBERS=1
files="$WINEPREFIX/drive_c/uidriver-check"
rm -rf "$files"
mkdir -p "$files/sub"
echo a >"$files/a.txt"
echo b >"$files/b.txt"

("$WINE" "$UIDRIVER_CHECK_EXE" </dev/null >"$ARTIFACTS/check.out" 2>&1) &
FERRULE_PID=$!
expect_ok "the check window comes up and is ready" ui wait
screenshot check-window

# Reading: kinds, places, texts, states.
snapshot=$(ui controls)
printf '%s\n' "$snapshot" >"$ARTIFACTS/controls.txt"
while IFS='|' read -r id where kind place; do
  line=$(awk -F'\t' -v id="$id" '$1 == id' <<<"$snapshot")
  # A combo's height is its closed height, which the font decides.
  actual=$(cut -f4 <<<"$line" | cut -d' ' -f1-"$(wc -w <<<"$place")")
  expect_eq "control $id is a $kind on $where at $place" "$(cut -f2,3 <<<"$line") $actual" \
    "$where	$kind $place"
done <<'TABLE'
0|window|tabpanel|8 8 300 300
1|tab0|button|10 10 80 24
2|tab0|checkbox|10 40 80 20
33|tab0|option|10 64 80 20
9|tab0|multilinebutton|10 120 80 40
3|tab0|dropdownlist|100 10 120
4|tab0|editablecombo|100 40 120
5|tab0|textfield|100 70 120 20
7|tab0|readonlyfield|100 94 120 20
32|tab0|passwordfield|100 118 120 20
8|tab0|label|100 142 120 12
12|tab1|list|10 10 270 200
11|window|editor|320 8 310 300
46|window|statusbar|0
TABLE
expect_eq "the window: title, then place, then client size" "$(ui window | sed -n '1p;3p')" \
  $'uidriver check\n640 400'
expect_eq "a control's tooltip" "$(ui tooltip 1)" "Presses the check button"
if ui tooltip 2 >/dev/null 2>&1; then fail "a control without tooltip has none"; else pass "a control without tooltip has none"; fi
expect_eq "status field widths" "$(ui get 46 parts)" $'500\n140'
expect_eq "rect of a control on the window" "$(ui rect 6)" "536 320 80 24"
expect_eq "status fields" "$(ui status 0 -- status 1)" $'Ready...\n9.8.7.6'
expect_eq "status bar as a whole" "$(ui get 46)" $'Ready...\n9.8.7.6'
expect_eq "tab captions" "$(ui get 0 items)" $'First\nSecond'
expect_eq "current tab" "$(ui get 0)" "First"
expect_eq "drop-down list items" "$(ui get 3 items)" $'alpha\nbeta\ngamma'
expect_eq "texts of fields and labels" "$(ui get 7 -- get 8 -- get 1)" $'fixed\nA label\nPress'
expect_eq "list columns" "$(ui get 12 columns)" $'Name\t120\nValue\t80'
expect_eq "list rows, non-ASCII included" "$(ui get 12)" $'one\t1\ntwo\t2\nthree \u00e9\u00df\t3'
expect_eq "states" "$(ui state 9 -- state 2 -- state 33 -- state 0 -- state 12)" \
  $'disabled visible\nenabled visible unchecked\nenabled visible checked\nenabled visible selected=0\nenabled visible selected=-1'

# Acting: the owner must hear of each action.
ui click 2 -- wait log "command 2 0" >/dev/null
expect_word "click ticks a check box" "$(ui state 2)" checked
ui click 34 -- wait log "command 34 0" >/dev/null
expect_eq "click chooses an option, the other one drops" "$(ui state 34 -- state 33)" \
  $'enabled visible checked\nenabled visible unchecked'
expect_ok "click on a button reaches its owner" ui click 1 -- wait log "command 1 0"
expect_ok "select in a drop-down list notifies the owner" ui select 3 gamma -- wait log "command 3 1"
expect_eq "the chosen item is shown" "$(ui get 3)" "gamma"
expect_ok "settext types into an editable combo" ui settext 4 "typed" -- wait log "command 4 5"
expect_eq "the combo shows the typed text" "$(ui get 4)" "typed"
expect_ok "settext types into a field" ui settext 5 $'h\u00e9llo w\u00f6rld' -- wait log "command 5 768"
expect_eq "non-ASCII text round trip" "$(ui get 5)" $'h\u00e9llo w\u00f6rld'
expect_eq "settext with nothing empties the field" "$(ui settext 5 "" -- get 5)" ""
if ui settext 7 "no" >/dev/null 2>&1; then fail "a read-only field takes no typing"; else pass "a read-only field takes no typing"; fi
expect_ok "tab switches the page and notifies the owner" ui tab 1 -- wait log "tab 1"
expect_word "the second tab is current" "$(ui state 0)" "selected=1"
expect_ok "select of a list row notifies the owner" ui select 12 two -- wait log "row 1"
expect_ok "select of a list row by position" ui select 12 --index 2 -- wait log "row 2"
expect_word "the row is selected" "$(ui state 12)" "selected=2"
screenshot check-second-tab
expect_ok "back to the first tab" ui tab 0 -- wait log "tab 0"
if ui select 3 nothing >/dev/null 2>&1; then fail "select of a missing item fails"; else pass "select of a missing item fails"; fi
ui --timeout 2 wait text 5 "never" >/dev/null 2>&1
expect_eq "a wait that runs out exits with 3" "$?" 3

# Dialogs.
expect_eq "answer prints the message box and presses Yes" \
  "$(ui click 20 -- answer yes -- wait log "answer 6" 2>&1)" $'Check question\nProceed with the check?'
expect_ok "answer cancel" ui click 20 -- answer cancel -- wait log "answer 2"
expect_contains "prompt shows the dialog's texts" "$(ui click 21 -- prompt "my server")" "Server name:"
expect_ok "prompt types the answer and presses OK" ui wait log "prompt my server"
expect_ok "prompt --cancel" ui click 21 -- prompt --cancel -- wait log "prompt cancelled"
expect_ok "openfile with one file" \
  ui click 22 -- openfile 'C:\uidriver-check\a.txt' -- wait log 'open C:\uidriver-check\a.txt'
expect_ok "openfile with two files of one folder" \
  ui click 22 -- openfile 'C:\uidriver-check\a.txt' 'C:\uidriver-check\b.txt' -- wait log 'open C:\uidriver-check\b.txt'
expect_line "both files were chosen" "$(ui log)" 'open C:\uidriver-check\a.txt'
expect_ok "openfile --cancel" ui click 22 -- openfile --cancel -- wait log "open cancelled"
expect_contains "folder shows the dialog's title" "$(ui click 23 -- folder 'C:\uidriver-check\sub')" \
  "Select check folder"
expect_ok "folder selects the path and presses OK" ui wait log 'folder C:\uidriver-check\sub'
expect_ok "folder in the new-style dialog" \
  ui click 25 -- folder 'C:\uidriver-check' -- wait log 'folder C:\uidriver-check'
expect_ok "folder --cancel" ui click 23 -- folder --cancel -- wait log "folder cancelled"
screenshot check-after-dialogs

# A log far beyond one message's worth of text is read whole.
ui click 24 -- wait log "flood end" >/dev/null
log=$(ui log)
printf '%s\n' "$log" >"$ARTIFACTS/log.txt"
expect_eq "the whole log is read" "$(grep -c '^flood line ' <<<"$log")" 3000
expect_line "the log's last line" "$(tail -n 1 <<<"$log")" "flood end"

# A window that stops answering (its thread busy, as in a long step, or not
# pumping yet): each command still ends by its own time-out, with status 3,
# whatever it was doing: reading, waiting, acting.
rm -f "$files/resume" "$files/hanging"
ui click 26 >/dev/null
for _ in $(seq 300); do [ -e "$files/hanging" ] && break; sleep 0.1; done
expect_ok "the check window has stopped answering" test -e "$files/hanging"
while IFS='|' read -r what command; do
  # shellcheck disable=SC2086  # the table's commands are words
  ui --timeout 3 $command >/dev/null 2>&1
  expect_eq "on a window that does not answer, $what ends by its time-out" "$?" 3
done <<'TABLE'
a reading command|status 0
a wait for a text|wait text 5 never
a wait for the log|wait log never
the check that the window is back at its loop|wait
a typed text|settext 5 typed
TABLE
touch "$files/resume"
expect_ok "the window answers again once it looks at its queue" ui wait log resumed

expect_eq "quit prints the exit code" "$(ui quit)" 5
expect_eq "the process ended with that code" "$(end_status "$FERRULE_PID")" 5
FERRULE_PID=
e2e_end
