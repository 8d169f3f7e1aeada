#!/usr/bin/env bash
# The busy state around the installation-destination dialog: while the
# folder dialog is open every control is disabled; the chosen folder lands
# in field 8; afterwards the controls come back, "Copy Role Tailored Client"
# (41) excepted, since no media with a development environment are chosen.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin busy
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
mkdir -p "$WINEPREFIX/drive_c/Ferrule Destination"
destination='C:\Ferrule Destination'

tooltip8=$(ui tooltip 8)
expect_ok "the installation-destination button opens a dialog" ui click 23 -- wait dialog
snapshot=$(ui controls)
printf '%s\n' "$snapshot" >"$ARTIFACTS/controls-busy.txt"
screenshot busy
enabled=$(awk -F'\t' '$1 <= 45 && $5 ~ /^enabled/ { printf "%s ", $1 }' <<<"$snapshot")
expect_eq "while the dialog is open every control is disabled (tab panel, log, Quit too)" "$enabled" ""
expect_word "the status bar is no control of the busy state" "$(awk -F'\t' '$1 == 46 { print $5 }' <<<"$snapshot")" enabled

dialog=$(ui folder "$destination")
expect_line "the dialog asks for the installation destination" "$dialog" "Select installation destination"
expect_ok "the controls come back after the dialog" ui wait enabled 0
expect_eq "the chosen folder is the text of field 8, unchanged" "$(ui get 8)" "$destination"
expect_eq "the tooltip of field 8 stays as it was" "$(ui tooltip 8)" "$tooltip8"
# The refresh after the command tells where databases would go now.
expect_eq "the refresh updates the tooltip of 22 with the new folder" "$(ui tooltip 22)" \
  "If this is unchecked, databases will be installed in $destination\\$(ui get 29). Make sure that SQL Server has sufficient rights to write this directory"

snapshot=$(ui controls)
printf '%s\n' "$snapshot" >"$ARTIFACTS/controls-after.txt"
# Those the refresh leaves alone without media, selection or SQL Server.
for id in 0 1 2 3 4 6 7 8 9 10 11 12 13 16 17 22 23 24 27 28 29 30 31 32 33 34 35 36; do
  expect_word "control $id is enabled again" "$(awk -F'\t' -v id="$id" '$1 == id { print $5 }' <<<"$snapshot")" enabled
done
expect_word "41 is disabled again: no development environment on the media" \
  "$(awk -F'\t' '$1 == 41 { print $5 }' <<<"$snapshot")" disabled

# Cancelling leaves the field as it was.
ui click 23 -- folder --cancel -- wait enabled 0 >/dev/null
expect_eq "a cancelled dialog leaves field 8 alone" "$(ui get 8)" "$destination"
e2e_end
