#!/usr/bin/env bash
# "Install from DVD" on the simulated machine: media of NAV 2018 and of
# Business Central 14 chosen by folder write the setup configuration (the
# demo database replaced, the machine's own name as server), and the
# media's setup.exe (the played setup) installs the product unattended. The
# first install of a release asks nothing; with the release installed the
# program asks, and on Yes setup uninstalls before it installs. The journal
# holds setup's switches and the PowerShell scripts in their order; the
# activity log holds setup's log; the server services run again at the end,
# depending on NetTcpPortSharing and HTTP.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin setup_dvd
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }

# The first folder selection of a Wine session is ignored by the dialog.
ui click choose_destination -- folder 'C:\Media' -- wait >/dev/null

computer=$(ui env COMPUTERNAME)
temp=$(ui env TEMP)
[ -n "$computer" ] && [ -n "$temp" ] || fail "the computer name and the temp folder can be read"
config="$temp\\NavInstallConfigFile.xml"
setup_log="$temp\\NavInstall.log"

# The scripts of the command, as the journal holds them (each script file
# ends with one more line break).
ps_netfx='If ((Get-WindowsOptionalFeature -online -FeatureName NetFX3).state -NE "Enabled") {'$'\r\n'
ps_netfx+='Enable-WindowsOptionalFeature -Online -FeatureName NetFx3 -All}'
ps_query='(Get-service -name "*dynamicsnavserver*" | where-Object {$_.status -eq "running"}).name'
ps_stop='Get-service -name "*dynamicsnavserver*" | where-Object {$_.status -eq "running"} | stop-service'
ps_depend='set-service NetTcpPortSharing -startuptype manual; foreach ($service in (get-service -name '
ps_depend+="*dynamicsnavserver*)) {sc.exe config \$service.name depend= 'NetTcpPortSharing/HTTP'}"
install_args="/log \"$setup_log\" /quiet /config \"$config\""

# One line a journal record from record FROM on: "powershell: SCRIPT" or
# "setup: ARGUMENTS", JSON escapes kept.
# The start-service calls come last, in the order the services were
# listed: they are compared sorted.
steps_since() {  # FROM
  local record steps
  steps=$(tail -n +"$1" "$JOURNAL" | while IFS= read -r record; do
    case $record in
      '{"tool":"powershell",'*) printf 'powershell: %s\n' "$(journal_field input <<<"$record")" ;;
      '{"tool":"setup",'*) printf 'setup: %s\n' "$(journal_field args <<<"$record")" ;;
    esac
  done)
  grep -v "^powershell: start-service '" <<<"$steps"
  grep "^powershell: start-service '" <<<"$steps" | LC_ALL=C sort
}
step_ps() { printf 'powershell: %s\n' "$(json_text "$1"$'\r\n')"; }
step_setup() { printf 'setup: %s\n' "$(json_text "$1")"; }

# The lines of the log from the last one that is exactly FIRST on.
log_from() {  # FIRST
  log_texts "$(ui log)" | FIRST=$1 awk '$0 == ENVIRON["FIRST"] { n = NR } { line[NR] = $0 }
    END { for (i = n; i <= NR && n; i++) print line[i] }'
}

service_state() {  # NAME: RUNNING, STOPPED, ...; empty when there is no such service
  "$WINE" sc query "$1" 2>/dev/null | tr -d '\r' | sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'
}

unix_path() { "$WINE" winepath -u "$1" 2>/dev/null | tr -d '\r'; }

service_dependencies() {  # NAME: what the service depends on, separated by blanks
  "$WINE" reg query "HKLM\\SYSTEM\\CurrentControlSet\\Services\\$1" /v DependOnService 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *DependOnService *REG_MULTI_SZ *//p' | sed 's/\\0/ /g; s/ *$//'
}

check_configuration() {  # NAME: the written file, and the text setup read
  local text
  text=$(tr -d '\r' <"$(unix_path "$config")")
  printf '%s\n' "$text" >"$ARTIFACTS/NavInstallConfigFile-$1.xml"
  expect_xml "$1: the configuration is XML" "$(unix_path "$config")"
  expect_regex "$1: the configuration replaces the demo database" "$text" \
    '<Parameter Id="SQLReplaceDb" Value="DROPDATABASE"/>'
  expect_regex "$1: the configuration names this machine as SQL Server" "$text" \
    "<Parameter Id=\"SQLServer\" Value=\"$computer\"/>"
  expect_regex "$1: ... and as the server's host" "$text" \
    "<Parameter Id=\"NavServiceServerName\" Value=\"$computer\"/>"
  expect_regex "$1: a default SQL Server instance" "$text" '<Parameter Id="SQLInstanceName" Value=""/>'
}

check_setup_read() {  # NAME: the journal holds the configuration as setup read it
  local input
  input=$(journal_records setup | grep -F '/config' | tail -n 1 | journal_field input)
  expect_contains "$1: setup read the configuration with DROPDATABASE" "$input" \
    "$(json_text '<Parameter Id="SQLReplaceDb" Value="DROPDATABASE"/>')"
  expect_contains "$1: ... and this machine's name" "$input" \
    "$(json_text "<Parameter Id=\"SQLServer\" Value=\"$computer\"/>")"
}

# Runs "Install from DVD"; with an answer, the question is answered so.
install_from_dvd() {  # NAME [yes|no]
  local box
  if [ -n "${2:-}" ]; then
    box=$(ui --timeout 120 click install_from_dvd -- answer "$2")
    expect_line "$1: the question's caption" "$box" "Deinstall"
    expect_contains "$1: the question" "$box" \
      "There is already a version installed. Are you sure you want to uninstall the current version, and install another version?"
  else
    ui click install_from_dvd >/dev/null
  fi
  ui --timeout 300 wait log 'Contents of logfile:' >/dev/null || fail "$1: setup's log is copied"
  ui --timeout 300 wait >/dev/null || fail "$1: the command ends (Ready...)"
}

# --------------------------------------------------- NAV 2018, not installed
dialogs=$(ui click choose_media_folder -- folder 'C:\Media\NAV2018' -- answer ok)
expect_contains "NAV2018: not installed" "$dialogs" "There is no installation for Microsoft Dynamics NAV for version 11.0."
ui wait >/dev/null
expect_line "NAV2018: the configuration is written" "$(log_from 'C:\Media\NAV2018')" "Created: $config"
check_configuration NAV2018
expect_word "NAV2018: Install from DVD is available" "$(ui state install_from_dvd)" enabled

from=$(($(journal_length) + 1))
install_from_dvd NAV2018
texts=$(log_from 'Contents of logfile:')
printf '%s\n' "$texts" >"$ARTIFACTS/log-nav2018.txt"
check_setup_read NAV2018
expect_eq "NAV2018: setup's switches and the scripts, in order" "$(steps_since "$from")" \
  "$(step_ps "$ps_netfx"; step_ps "$ps_query"; step_ps "$ps_stop"; step_setup "$install_args"
     step_ps "$ps_query"; step_ps "$ps_stop"; step_ps "$ps_depend"
     step_ps "start-service 'MicrosoftDynamicsNAVServer\$DynamicsNAV110'")"
expect_line "NAV2018: the install is logged with quoted paths" "$(log_texts "$(ui log)")" \
  "Installing: C:\\Media\\NAV2018\\setup.exe /log \"$setup_log\" /config \"$config\""
expect_line "NAV2018: setup's log is in the activity log" "$texts" "Installing Microsoft Dynamics NAV 2018 11.0.19394.0"
expect_line "NAV2018: ... to its last line" "$texts" "=== Setup ended with exit code 0"
expect_eq "NAV2018: setup's log is deleted" "$(test -e "$(unix_path "$setup_log")" && echo there || echo gone)" gone
expect_eq "NAV2018: the server runs" "$(service_state 'MicrosoftDynamicsNAVServer$DynamicsNAV110')" RUNNING
expect_eq "NAV2018: the server depends on port sharing and HTTP" \
  "$(service_dependencies 'MicrosoftDynamicsNAVServer$DynamicsNAV110')" "NetTcpPortSharing HTTP"
screenshot after-nav2018

# ------------------------------------------------- BC14, not installed, then again
dialogs=$(ui click choose_media_folder -- folder 'C:\Media\BC14' -- answer ok)
expect_contains "BC14: not installed" "$dialogs" "There is no installation for Microsoft Dynamics 365 for version 14.0."
ui wait >/dev/null
check_configuration BC14
from=$(($(journal_length) + 1))
install_from_dvd BC14
texts=$(log_from 'Contents of logfile:')
printf '%s\n' "$texts" >"$ARTIFACTS/log-bc14.txt"
check_setup_read BC14
# NAV 2018's server ran before: it is stopped and started again.
expect_eq "BC14: setup's switches and the scripts, in order" "$(steps_since "$from")" \
  "$(step_ps "$ps_netfx"; step_ps "$ps_query"; step_ps "$ps_stop"; step_setup "$install_args"
     step_ps "$ps_query"; step_ps "$ps_stop"; step_ps "$ps_depend"
     step_ps "start-service 'MicrosoftDynamicsNAVServer\$BC140'"
     step_ps "start-service 'MicrosoftDynamicsNAVServer\$DynamicsNAV110'")"
expect_line "BC14: setup's log is in the activity log" "$texts" \
  "Installing Microsoft Dynamics 365 Business Central 14.0.29530.0"
for service in 'MicrosoftDynamicsNAVServer$BC140' 'MicrosoftDynamicsNAVServer$DynamicsNAV110'; do
  expect_eq "BC14: $service runs" "$(service_state "$service")" RUNNING
done

# Chosen again, the media find their release installed: no message, and the question.
ui click choose_media_folder -- folder 'C:\Media\BC14' >/dev/null
if ui --timeout 5 wait dialog >/dev/null 2>&1; then
  fail "BC14 installed: no message box" "$(ui answer ok)"
else
  pass "BC14 installed: no message box"
fi
ui wait >/dev/null
expect_line "BC14 installed: the server version is found" "$(log_from 'C:\Media\BC14')" \
  "Installed server version: Microsoft Dynamics 365 14.0.29530.0"
from=$(($(journal_length) + 1))
install_from_dvd "BC14 again" yes
texts=$(log_from 'C:\Media\BC14')
printf '%s\n' "$texts" >"$ARTIFACTS/log-bc14-again.txt"
# Both servers ran before; setup's new BC14 server runs after it: BC140 twice.
expect_eq "BC14 again: uninstall, then install, and the scripts in order" "$(steps_since "$from")" \
  "$(step_ps "$ps_netfx"; step_ps "$ps_query"; step_ps "$ps_stop"; step_setup "/uninstall /quiet"
     step_setup "$install_args"; step_ps "$ps_query"; step_ps "$ps_stop"; step_ps "$ps_depend"
     step_ps "start-service 'MicrosoftDynamicsNAVServer\$BC140'"
     step_ps "start-service 'MicrosoftDynamicsNAVServer\$BC140'"
     step_ps "start-service 'MicrosoftDynamicsNAVServer\$DynamicsNAV110'")"
expect_eq "BC14 again: the uninstall is logged before the install" \
  "$(grep -E '^(Deinstalling current version|Installing: |Contents of logfile:)' <<<"$texts" | cut -c1-20)" \
  "Deinstalling current"$'\n'"Installing: C:\\Media"$'\n'"Contents of logfile:"
expect_eq "BC14 again: the server runs" "$(service_state 'MicrosoftDynamicsNAVServer$BC140')" RUNNING
expect_eq "BC14 again: with its dependencies" "$(service_dependencies 'MicrosoftDynamicsNAVServer$BC140')" \
  "NetTcpPortSharing HTTP"
expect_eq "the NetFx3 feature was enabled once" \
  "$(grep -c '^feature | NetFx3' "$WINEPREFIX/drive_c/ferrule-sim/features.txt" 2>/dev/null)" 1
screenshot after-bc14
e2e_end
