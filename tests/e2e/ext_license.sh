#!/usr/bin/env bash
# "Install License" on the simulated machine: with media of major version 23
# the media's cronus.bclicense is proposed and imported alone; with media of
# NAV 2018 (11) cronus.flf is proposed and the import is followed by a
# restart of the service; a cancelled dialog imports nothing; a stopped
# service is named in a message box and nothing runs.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/ext_instance.sh
. "$(dirname "${BASH_SOURCE[0]}")/ext_instance.sh"
e2e_begin ext_license
apps="$WINEPREFIX/drive_c/ferrule-sim/navapps.txt"
trap 'instance_remove LIC23; instance_remove LIC18; e2e_cleanup' EXIT
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
rm -f "$apps"
# Wine's folder dialog ignores the driver's first selection of a session.
ui click choose_destination -- folder 'C:\Media' -- wait >/dev/null

# licence RELEASE ID PRODUCTFOLDER LICENCEPATH RESTART(yes|no)
licence() {
  local release=$1 id=$2 product=$3 licence=$4 restart=$5
  ui click choose_media_folder -- folder "C:\\Media\\$release" -- answer ok >/dev/null
  ui wait >/dev/null || fail "$release: the media are read"
  instance_create "$id" "$release" "$product" || return
  ui settext installation_id "$id" -- wait >/dev/null
  local from
  from=$(($(journal_length) + 1))
  dialog=$(ui click install_license -- openfile --preset)
  expect_line "$release: the licence dialog" "$dialog" "Select Licensefile"
  ui wait >/dev/null
  local input
  input=$(journal_records powershell "$from" | journal_field input)
  expect_eq "$release: one import" "$(grep -c 'Import-NavServerLicense' <<<"$input")" 1
  expect_eq "$release: then one check of the licence" "$(grep -c 'Export-NAVServerLicenseInformation' <<<"$input")" 1
  expect_contains "$release: the proposed licence is imported" "$input" \
    "$(json_text "Import-NavServerLicense 'MicrosoftDynamicsNAVServer\$$id' -Licensefile \"$licence\" -database NavDatabase")"
  if [ "$restart" = yes ]; then
    expect_contains "$release: the service is restarted" "$input" "$(json_text "Restart-Service 'MicrosoftDynamicsNAVServer\$$id'")"
    expect_regex "$release: the machine restarted the service" "$(cat "$apps")" "^restart \| MicrosoftDynamicsNAVServer\\\$$id$"
  else
    expect_eq "$release: no restart" "$(grep -c Restart-Service <<<"$input")" 0
  fi
  # The instance's settings name the media's placeholder database, which the
  # machine keeps the licence of beside its SQL Server state.
  local text
  text=$(tr -d '\r' <"$WINEPREFIX/drive_c/$(sed 's/^C:\\//; s/\\/\//g' <<<"$licence")")
  expect_line "$release: the machine holds the licence" "$(cat "$apps")" \
    "licence | media\\media | media | $(sed -n 's/^Licensed to: //p' <<<"$text") | $(sed -n 's/^Serial number: //p' <<<"$text") | $(sed -n 's/^Expires: //p' <<<"$text")"
  expect_contains "$release: the result line names the licence the instance reports" "$(log_texts "$(ui log)")" \
    "Done: the server instance $id reports the licence of $licence: "
}

licence BC23 LIC23 231 'C:\Media\BC23\SQLDemoDatabase\CommonAppData\Microsoft\Microsoft Dynamics NAV\231\Database\cronus.bclicense' no
licence NAV2018 LIC18 110 'C:\Media\NAV2018\SQLDemoDatabase\CommonAppData\Microsoft\Microsoft Dynamics NAV\110\Database\cronus.flf' yes

# Cancelled: nothing runs.
from=$(($(journal_length) + 1))
ui click install_license -- openfile --cancel -- wait >/dev/null
expect_eq "a cancelled dialog imports nothing" "$(journal_records powershell "$from" | grep -c .)" 0

# Stopped service: the message box, no dialog, nothing runs.
machine_service 'MicrosoftDynamicsNAVServer$LIC18' STOPPED
box=$(ui click install_license -- answer ok)
expect_line "the message box names the stopped service" "$box" \
  'Service MicrosoftDynamicsNAVServer$LIC18 is not running. Unable to import the license'
ui wait >/dev/null
expect_eq "nothing runs for a stopped service" "$(journal_records powershell "$from" | grep -c .)" 0
screenshot install-tab
e2e_end
