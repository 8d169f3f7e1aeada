#!/usr/bin/env bash
# "Install Extensions" on the simulated machine: three packages, the first
# of which (by name) depends on the second, are copied into a work folder
# below %TEMP%, the built-in script runs once on that folder (publishing
# the dependent package in its second pass), every app of the instance is
# synchronised and installed, and the work folder is gone afterwards.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/ext_instance.sh
. "$(dirname "${BASH_SOURCE[0]}")/ext_instance.sh"
e2e_begin ext_extensions
apps="$WINEPREFIX/drive_c/ferrule-sim/navapps.txt"
trap 'instance_remove EXT23; e2e_cleanup' EXIT
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
rm -f "$apps"
instance_create EXT23 BC23 231 || e2e_end

packages="$WINEPREFIX/drive_c/Apps"
write_app_packages "$packages"

ui settext installation_id EXT23 -- wait >/dev/null
# The connect sequence leaves the instance commands disabled until the
# availability refresh (or the end of a command) gives them back.
ui click choose_destination -- folder --cancel -- wait >/dev/null
ui --timeout 20 wait enabled install_extensions >/dev/null || fail "Install Extensions is available for the instance"
from=$(($(journal_length) + 1))
dialog=$(ui click install_extensions -- openfile 'C:\Apps\A Sales.app' 'C:\Apps\B Base.app' 'C:\Apps\C Reports.app')
expect_line "the package dialog" "$dialog" "Please select file(s)"
rule=$(printf '&%.0s' $(seq 77))
wait_log_beyond "^$rule\$" 1
ui wait >/dev/null
texts=$(log_texts "$(ui log)")
printf '%s\n' "$texts" >"$ARTIFACTS/log.txt"

runs=$(journal_records powershell "$from" | grep -F 'NavPowerShellScript.ps1')
expect_eq "the script runs once" "$(grep -c . <<<"$runs")" 1
script=$(grep -o '"args":"[^"]*-file \\"[^\\]*\\\\[^"]*' <<<"$runs" | head -1)
work=$(sed -nE 's/^Executing:(.*)\\NavPowerShellScript\.ps1$/\1/p' <<<"$texts" | tail -n 1)
expect_regex "the work folder is a GUID below temp" "$work" '\\[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$'
expect_contains "PowerShell runs the script file with the instance and the folder" "$(journal_field args <<<"$runs")" \
  "$(json_text "-file \"$work\\NavPowerShellScript.ps1\" -serverinstance \"EXT23\" -filepath \"$work\" -SyncAllPublishers true")"
expect_eq "the script file is the built-in script, byte for byte" "$(journal_field input <<<"$runs")" \
  "$(json_text "$(cat "$E2E_SOURCE_DIR/src/extensions/NavPowerShellScript.ps1"; printf x)" | sed 's/x$//')"
for package in 'A Sales' 'B Base' 'C Reports'; do
  expect_line "$package is logged" "$texts" "C:\\Apps\\$package.app"
done
expect_line "the second pass publishes the dependent package" "$texts" "Publish-navapp ready. Continue to install apps"
expect_eq "two publishing passes" "$(grep -cx install <<<"$texts")" 2
for name in Sales Base Reports; do
  expect_regex "$name is installed on the instance" "$(cat "$apps")" "^app \| EXT23 \| [0-9-]+ \| $name \| .* \| installed$"
done
unix_work=$("$WINE" winepath -u "$work" 2>/dev/null)
if [ -n "$work" ] && [ -n "$unix_work" ] && [ ! -e "$unix_work" ]; then pass "the work folder is removed"
else fail "the work folder is removed" "$work ($unix_work)"; fi
expect_eq "no deletion failed" "$(grep -c '^Deletion of directory' <<<"$texts")" 0
# The result line lists what the instance reports afterwards, read with the
# instance's name in the environment of PowerShell.
checks=$(journal_records powershell "$from" | grep -F 'Get-NAVAppInfo -ServerInstance $env:FERRULE_SERVER_INSTANCE')
expect_eq "the apps are asked for once" "$(grep -c . <<<"$checks")" 1
results=$(grep -E '^(Done|Failed|Not checked): ' <<<"$texts")
expect_eq "one result line" "$(grep -c . <<<"$results")" 1
expect_regex "the result: done, on the instance" "$results" '^Done: installed on server instance EXT23: [^:]*$'
for app in 'Sales 1.0.0.0' 'Base 2.0.0.0' 'Reports 1.5.0.0'; do
  expect_contains "the result names $app" "$results" "$app"
done
e2e_end
