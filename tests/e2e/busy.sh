#!/usr/bin/env bash
# The busy state around the installation-destination dialog: while the
# folder dialog is open every control is disabled; the chosen folder lands
# in the installation folder field; afterwards the controls come back, "Copy
# Role Tailored Client" excepted, since no media with a development
# environment are chosen.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin busy
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
mkdir -p "$WINEPREFIX/drive_c/Ferrule Destination"
destination='C:\Ferrule Destination'

tooltip_folder=$(ui tooltip install_folder)
expect_ok "the installation-destination button opens a dialog" ui click choose_destination -- wait dialog
snapshot=$(ui controls)
printf '%s\n' "$snapshot" >"$ARTIFACTS/controls-busy.txt"
screenshot busy
# The state of a named control in the snapshot.
state_of() { awk -F'\t' -v id="$(control_id "$1")" '$1 == id { print $5 }' <<<"$snapshot"; }
enabled=$(awk -F'\t' -v last="$(control_id install_license)" '$1 <= last && $5 ~ /^enabled/ { printf "%s ", $1 }' <<<"$snapshot")
expect_eq "while the dialog is open every control is disabled (tab panel, log, Quit too)" "$enabled" ""
expect_word "the status bar is no control of the busy state" "$(state_of status_bar)" enabled

dialog=$(ui folder "$destination")
expect_line "the dialog asks for the installation destination" "$dialog" "Select installation destination"
expect_ok "the controls come back after the dialog" ui wait enabled tabs
expect_eq "the chosen folder is the text of the installation folder field, unchanged" "$(ui get install_folder)" "$destination"
expect_eq "the tooltip of the installation folder field stays as it was" "$(ui tooltip install_folder)" "$tooltip_folder"
# The refresh after the command tells where databases would go now.
expect_eq "the refresh updates the tooltip of \"Install DB in SQLServer's default dir\" with the new folder" "$(ui tooltip db_in_default_dir)" \
  "If this is unchecked, databases will be installed in $destination\\$(ui get installation_id). Make sure that SQL Server has sufficient rights to write this directory"

snapshot=$(ui controls)
printf '%s\n' "$snapshot" >"$ARTIFACTS/controls-after.txt"
# Those the refresh leaves alone without media, selection or SQL Server.
for name in tabs label_install_to label_installation_id label_sql_instance label_auth_type quit \
  installation_source install_folder choose_media_folder choose_iso log service_list database_list \
  refresh_services services_to_manual db_in_default_dir choose_destination shortcut_all_users \
  restore_database install_vscode installation_id credential_type sql_login sql_password windows_auth \
  sql_auth reconnect sql_instance; do
  expect_word "control $name is enabled again" "$(state_of "$name")" enabled
done
expect_word "Copy Role Tailored Client is disabled again: no development environment on the media" \
  "$(state_of copy_rtc)" disabled

# Cancelling leaves the field as it was.
ui click choose_destination -- folder --cancel -- wait enabled tabs >/dev/null
expect_eq "a cancelled dialog leaves the installation folder field alone" "$(ui get install_folder)" "$destination"
e2e_end
