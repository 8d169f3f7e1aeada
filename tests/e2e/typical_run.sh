#!/usr/bin/env bash
# A typical run, end to end, as a user works it on the simulated machine:
# the Business Central 14 image is chosen as ".ISO" and mounted; the product
# is installed from it; the demo database is restored under the installation
# ID; a server instance, the RoleTailored client and the web client are
# deployed for it; the media's licence and three extension packages are
# installed on that instance. The Databases and Services tabs show what was
# made; "Deinstall service" removes the instance and "Delete Database" the
# database; Quit deletes the copied backup and dismounts the image. After
# every step the activity log, the journal of the played tools and the
# machine's state show that the step ran; at the end the machine holds no
# instance, no database and no mounted image.
#
#   typical_run.sh [PROFILE]   on the machine as a consultant meets it:
#     sqlcmd2025   only the sqlcmd of ODBC Driver 18, which encrypts and checks
#                  the server's certificate unless told otherwise
#     sqlcmd2005   only SQL Server 2005's sqlcmd, which knows no -C
#     groupadmin   the user is a sysadmin through a Windows group, and types
#                  the server's name as a manual choice first
#     win81        Windows 8.1 / Server 2012 R2 and its PowerShell
# shellcheck disable=SC2016  # "$" in service names is meant
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
profile=${1:-}
e2e_begin "typical_run${profile:+_$profile}"
# shellcheck source=tests/e2e/db_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/db_lib.sh"

sim="$WINEPREFIX/drive_c/ferrule-sim"
images="$sim/images.txt"
apps="$sim/navapps.txt"
iso='C:\Images\BC14.iso'
server_prefix='MicrosoftDynamicsNAVServer$'
packages="$WINEPREFIX/drive_c/Apps"

# The services this run makes are named after the installation ID, which
# holds the start time: a run that broke off leaves its own behind. Those of
# earlier runs (installation IDs 14_0_29530_0_<start ID>) are removed first.
remove_leftovers() {
  local service
  while read -r service; do
    [ -n "$service" ] || continue
    "$WINE" sc stop "$service" </dev/null >/dev/null 2>&1
    "$WINE" sc delete "$service" </dev/null >/dev/null 2>&1
  done < <("$WINE" reg query 'HKLM\System\CurrentControlSet\Services' 2>/dev/null | tr -d '\r' |
             sed -n 's/^.*\\\(MicrosoftDynamicsNAVServer\$14_0_29530_0_[0-9]*\)$/\1/p')
}
# The client settings file of the RoleTailored client stays after the
# instance's removal (it is the user's): the run takes its own away.
client_settings=
trap 'e2e_cleanup; rm -rf "$packages"; [ -z "$client_settings" ] || rm -f "$client_settings"' EXIT

service_state() {  # SERVICE: RUNNING, STOPPED, ... or NONE
  "$WINE" "$FERRULE_BUILD_DIR/sim/bin/tests/svcquery.exe" "$1" 2>/dev/null | tr -d '\r' | cut -d' ' -f1
}

unix_path() { "$WINE" winepath -u "$1" 2>/dev/null | tr -d '\r'; }

appcmd() { "$WINE" 'C:\Windows\System32\inetsrv\appcmd.exe' "$@" </dev/null 2>/dev/null | tr -d '\r'; }

config_value() {  # FILE KEY: the value attribute of a key in a configuration file
  tr -d '\r' <"$1" 2>/dev/null | sed -nE "s/.*key=\"$2\" value=\"([^\"]*)\".*/\\1/p"
}

# The lines of the log from the last one that is exactly FIRST on.
log_from() {  # FIRST
  log_texts "$(ui log)" | FIRST=$1 awk '$0 == ENVIRON["FIRST"] { n = NR } { line[NR] = $0 }
    END { for (i = n; i <= NR && n; i++) print line[i] }'
}

# The stamped log lines after the first COUNT ones.
log_since() {  # COUNT
  log_texts "$(ui log)" | tail -n +"$(($1 + 1))"
}

# The command's result line among the log lines after the first COUNT: one,
# and it starts with "Done: " and holds TEXT.
expect_done() {  # STEP COUNT TEXT
  local results
  results=$(log_since "$2" | grep -E '^(Done|Failed|Not checked): ')
  printf '%s\n' "$results" >"$ARTIFACTS/result-$1.txt"
  expect_eq "$1: one result line" "$(grep -c . <<<"$results")" 1
  expect_contains "$1: the result is done" "$(head -n 1 <<<"$results")" "Done: "
  expect_contains "$1: ... and names what stands" "$results" "$3"
}

machine_reset || e2e_end
# The machine's release of Windows is set back for the scenarios after this one.
[ "$profile" = win81 ] && trap 'e2e_cleanup; machine_lib machine_windows default' EXIT
case $profile in
  '') ;;
  sqlcmd2025) machine_lib machine_sqlcmd 2025 ;;
  sqlcmd2005) machine_lib machine_sqlcmd 2005 ;;
  groupadmin) machine_lib profile_set "$WINEPREFIX" sysadmin group ;;
  win81) machine_lib machine_windows 6.3 ;;
  *) echo "typical_run.sh: no profile $profile" >&2; exit 2 ;;
esac
remove_leftovers
rm -f "$apps"
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
temp=$(ui env TEMP)
computer=$(ui env COMPUTERNAME)
expect_contains "the default instance is selected" "$(log_texts "$(ui log)")" "MSSQLSERVER selected as defaultinstance"
if [ "$profile" = groupadmin ]; then
  # The server answers for the login: a sysadmin through a group stays.
  ui select sql_instance '<select manually>' -- prompt "$computer" >/dev/null
  ui wait >/dev/null
  expect_eq "a sysadmin through a group keeps the typed server" "$(ui get sql_instance items)" \
    "MSSQLSERVER
$computer <manual>
<Select manually>"
  expect_eq "nobody is told they are no sysadmin" \
    "$(log_texts "$(ui log)" | grep -cxF 'You are not a SysAdmin on this server!')" 0
fi
if [ -n "$profile" ]; then
  expect_regex "the log names the sqlcmd found and its release" "$(log_texts "$(ui log)")" \
    '^sqlcmd: C:\\Program Files\\Microsoft SQL Server\\.*\\SQLCMD\.EXE, version [0-9]+\.'
fi
appdata=$(ui env APPDATA)
profile=$(ui env USERPROFILE)
start_id=$(ui get installation_id)
if [ -z "$temp" ] || [ -z "$computer" ] || [ -z "$start_id" ]; then
  fail "the temp folder, the computer name and the start ID can be read"
fi
unix_temp=$(unix_path "$temp")
temp_files() { find "$unix_temp" -mindepth 1 -maxdepth 1 -printf '%f\n' 2>/dev/null | LC_ALL=C sort; }
temp_before=$(temp_files)
screenshot start

# ----------------------------------------------------------------- .ISO
from=$(($(journal_length) + 1))
dialog=$(ui click choose_iso -- openfile "$iso")
expect_line "ISO: the open-file dialog asks for an image" "$dialog" "Select Installation Source ISO"
box=$(ui answer ok)
expect_contains "ISO: BC14 is not installed yet" "$box" "There is no installation for Microsoft Dynamics 365 for version 14.0."
ui wait >/dev/null || fail "ISO: the command ends (Ready...)"
texts=$(log_from "Mounting ISO $iso")
printf '%s\n' "$texts" >"$ARTIFACTS/log-iso.txt"
letter=$(grep -F "| $iso" "$images" 2>/dev/null | sed -n 's/^image | \(.\) | .*/\1/p')
expect_eq "ISO: the machine holds the image on one drive" "${#letter}" 1
expect_line "ISO: the drive letter reaches the log" "$texts" "Driveletter=$letter"
expect_line "ISO: the major version is read" "$texts" "Global NAV version: 14"
expect_line "ISO: the setup configuration is written to temp" "$texts" "Created: $temp\\NavInstallConfigFile.xml"
expect_contains "ISO: PowerShell mounted the image" "$(journal_records powershell "$from" | journal_field input)" \
  "$(json_text "& mount-diskimage -imagepath '$iso'")"
expect_eq "ISO: the media field shows the image's version" "$(ui get installation_source)" "On DVD: 14.0.29530.0"
id=$(ui get installation_id)
expect_eq "ISO: the installation ID is the media version and the start ID" "$id" "14_0_29530_0_$start_id"
media="$letter:\\"
name=$id
service="$server_prefix$name"
install_to=$(ui get install_folder)

# ------------------------------------------------------ Install from DVD
from=$(($(journal_length) + 1))
mark=$(log_count '')
ui click install_from_dvd >/dev/null || fail "DVD: Install from DVD is pressed"
ui --timeout 300 wait log 'Contents of logfile:' >/dev/null || fail "DVD: setup's log is copied"
ui --timeout 300 wait >/dev/null || fail "DVD: the command ends (Ready...)"
texts=$(log_from 'Contents of logfile:')
printf '%s\n' "$texts" >"$ARTIFACTS/log-dvd.txt"
expect_regex "DVD: the install from the image's drive is logged" "$(log_texts "$(ui log)")" \
  "^Installing: $letter:\\\\setup\\.exe /log "
expect_line "DVD: setup's log is in the activity log" "$texts" \
  "Installing Microsoft Dynamics 365 Business Central 14.0.29530.0"
expect_line "DVD: ... to its last line" "$texts" "=== Setup ended with exit code 0"
expect_eq "DVD: setup ran once, unattended with the configuration" \
  "$(journal_records setup "$from" | journal_field args)" \
  "$(json_text "/log \"$temp\\NavInstall.log\" /quiet /config \"$temp\\NavInstallConfigFile.xml\"")"
expect_contains "DVD: setup read the configuration with this machine as SQL Server" \
  "$(journal_records setup "$from" | journal_field input)" "$(json_text "<Parameter Id=\"SQLServer\" Value=\"$computer\"/>")"
expect_eq "DVD: the product's server runs" "$(service_state "${server_prefix}BC140")" RUNNING
expect_done DVD "$mark" "14.0.29530.0 is installed"

# ----------------------------------------------- Install Cronus database
backup="Demo Database BC (14-0).bak"
from=$(($(journal_length) + 1))
before=$(log_count '^Could not find servicelocation, aborting$')
mark=$(log_count '')
ui click install_cronus >/dev/null || fail "Cronus: Install Cronus database is pressed"
wait_log_count '^Could not find servicelocation, aborting$' "$before"
ui --timeout 120 wait >/dev/null || fail "Cronus: the command ends"
texts=$(log_texts "$(ui log)")
printf '%s\n' "$texts" >"$ARTIFACTS/log-cronus.txt"
expect_line "Cronus: the backup is copied from the image" "$texts" \
  "Copying file from ${media}SQLDemoDatabase\\CommonAppData\\Microsoft\\Microsoft Dynamics NAV\\140\\Database\\$backup"
batches=$(sql_batches "$from")
printf '%s\n' "$batches" >"$ARTIFACTS/batches-cronus.txt"
expect_in_order "Cronus: create, restore with the files moved, simple recovery, access" "$batches" \
  "create database [$id] on primary" \
  "Restore database [$id]|from disk=N'$(json_text "$data_dir\\$backup")'" \
  "ALTER DATABASE [$id]|SET RECOVERY SIMPLE" \
  "EXEC sp_addrolemember 'db_owner', @account" \
  "Insert into $(json_text '"User"') ([User Security ID],[User Name],[Full Name],[State],[Expiry Date],[Windows Security ID]"
db=$(db_state "$id")
printf '%s\n' "$db" >"$ARTIFACTS/state-cronus.txt"
expect_line "Cronus: the database is on the server" "$db" "  database $id | ONLINE"
expect_line "Cronus: its data file is in the data folder" "$db" \
  "    file ROWS | Demo Database BC (14-0)_Data | $data_dir\\${id}_1.mdf"
expect_line "Cronus: its log file is in the log folder" "$db" \
  "    file LOG | Demo Database BC (14-0)_Log | $log_dir\\${id}_2.ldf"
expect_line "Cronus: simple recovery" "$db" "    recovery SIMPLE"
expect_ok "Cronus: the copied backup is in the data folder" test -f "$(c_file "$data_dir\\$backup")"
expect_line "Cronus: the database is listed" "$(ui get database_list)" "$id"
expect_done Cronus "$mark" "database $id on $computer is online, its files $data_dir\\${id}_1.mdf"

# ------------------------------------ Clicks that need no program
# Check boxes, options, tabs and list rows change nothing the server instance
# lookup of the refresh depends on: the refresh after each uses the answer
# it has and starts no program. The database has no server instance yet, so
# the licence command waits for one.
expect_word "Clicks: Install License waits for a server instance" "$(ui state install_license)" disabled
shortcut_state=$(ui state shortcut_all_users | grep -ow 'checked\|unchecked')
from=$(journal_length)
ui click shortcut_all_users -- click db_in_default_dir -- click windows_auth -- tab services \
  -- select service_list 'SQL Server (MSSQLSERVER)' -- tab databases -- select database_list "$id" \
  -- tab install -- click db_in_default_dir -- click windows_auth -- click shortcut_all_users \
  -- click shortcut_all_users >/dev/null || fail "Clicks: the twelve clicks are made"
# Events are handled in order: once the last click shows, every earlier one
# has been handled, and the window answers the next question only after the
# refresh that follows the last.
for _ in $(seq 50); do
  [ "$(ui state shortcut_all_users | grep -ow 'checked\|unchecked')" != "$shortcut_state" ] && break
  sleep 0.2
done
ui wait >/dev/null
clicks=$(($(journal_length) - from))
echo "journal records of the twelve clicks: $clicks" >"$ARTIFACTS/clicks.txt"
expect_eq "Clicks: twelve clicks that change nothing looked up start no program" "$clicks" 0
expect_word "Clicks: Install License still waits" "$(ui state install_license)" disabled
# The option clicked three times goes back as it was.
ui click shortcut_all_users >/dev/null
for _ in $(seq 50); do
  [ "$(ui state shortcut_all_users | grep -ow 'checked\|unchecked')" = "$shortcut_state" ] && break
  sleep 0.2
done
expect_eq "Clicks: the shortcut option is as it was" \
  "$(ui state shortcut_all_users | grep -ow 'checked\|unchecked')" "$shortcut_state"

# ------------------------------------------------------ Copy MiddleTier
from=$(($(journal_length) + 1))
before=$(log_count '^the new service$')
mark=$(log_count '')
ui click copy_middletier >/dev/null || fail "MiddleTier: Copy MiddleTier is pressed"
wait_log_beyond '^the new service$' "$before"
ui --timeout 120 wait >/dev/null || fail "MiddleTier: the command ends"
ui log >"$ARTIFACTS/log-middletier.txt"
instance_folder="${install_to%\\}\\$name\\"
server_folder="${instance_folder}Service\\"
program_folder=$(unix_path "$instance_folder")
linux_server=$(unix_path "$server_folder")
expect_eq "MiddleTier: the service $service runs" "$(service_state "$service")" RUNNING
expect_ok "MiddleTier: the server program is copied from the image" \
  test -f "$linux_server/Microsoft.Dynamics.Nav.Server.exe"
config="$linux_server/CustomSettings.config"
cp "$config" "$ARTIFACTS/CustomSettings.config" 2>/dev/null
expect_xml "MiddleTier: CustomSettings.config is XML" "$config"
expect_eq "MiddleTier: the instance's database" "$(config_value "$config" DatabaseName)" "$id"
expect_eq "MiddleTier: on this machine" "$(config_value "$config" DatabaseServer)" "$computer"
expect_eq "MiddleTier: the server instance" "$(config_value "$config" ServerInstance)" "$name"
expect_done MiddleTier "$mark" "service $service is running; CustomSettings.config names database $id and instance $name"
shortcuts=$(unix_path "$profile\\Desktop")/"Microsoft Dynamics NAV/$id"
expect_ok "MiddleTier: the administration shell shortcut" \
  test -f "$shortcuts/Microsoft Dynamics 365 Business Central Administration Shell.lnk"
copies=$(journal_records wscript "$from" | journal_field input)
expect_contains "MiddleTier: the shell copied the image's server folder into the instance folder" "$copies" \
  "$(json_text "NameSpace(\"$instance_folder\")"$'\r\n'"objFolder.CopyHere \"${media}ServiceTier\\program files\\Microsoft Dynamics NAV\\140\\Service\\\",16")"
expect_contains "MiddleTier: the administration shell shortcut was made" "$copies" \
  "$(json_text "\\Microsoft Dynamics NAV\\$id\\Microsoft Dynamics 365 Business Central Administration Shell.lnk\"")"
# The new instance may be the one the database names: the refresh after the
# command looks again, and the licence and extension commands open.
expect_line "MiddleTier: the refresh after it looks the instance up again and finds it" \
  "$(log_texts "$(ui log)" | tail -n 2)" "Service location: $server_folder"
expect_word "MiddleTier: Install License is offered" "$(ui state install_license)" enabled
expect_word "MiddleTier: Install Extensions is offered" "$(ui state install_extensions)" enabled

# ------------------------------------------- Copy Role Tailored Client
before=$(log_count '^Root: ')
mark=$(log_count '')
ui click copy_rtc >/dev/null || fail "RTC: Copy Role Tailored Client is pressed"
wait_log_beyond '^Root: ' "$before"
texts=$(log_texts "$(ui log)" | awk 'index($0, "Copying Role Tailored Client from ") == 1 { n = NR } { line[NR] = $0 }
  END { for (i = n; i <= NR && n; i++) print line[i] }')
printf '%s\n' "$texts" >"$ARTIFACTS/log-rtc.txt"
client="${instance_folder}RoleTailored Client\\"
expect_contains "RTC: the copy goes from the image to the instance's folder" "$(head -n 1 <<<"$texts")" \
  "Copying Role Tailored Client from $media"
expect_ok "RTC: the client is copied" test -f "$(unix_path "${client}Microsoft.Dynamics.Nav.Client.exe")"
client_settings=$(unix_path "$appdata\\$name.config")
settings=$(tr -d '\r' <"$client_settings" 2>/dev/null)
printf '%s\n' "$settings" >"$ARTIFACTS/settings-rtc.config"
expect_xml "RTC: the settings file is XML" "$client_settings"
expect_line "RTC: the settings name the server instance" "$settings" "    <add key=\"ServerInstance\" value=\"$name\" />"
expect_line "RTC: ... and this machine" "$settings" "    <add key=\"Server\" value=\"$computer\" />"
expect_ok "RTC: the client shortcut" \
  test -f "$shortcuts/Microsoft Dynamics 365 Business Central RoleTailored Client .lnk"
# The refresh after the command looks the instance up: its lines come after "Root: ".
expect_eq "RTC: the command ends with the image's root" "$(grep '^Root: ' <<<"$texts" | tail -n 1)" "Root: $media"
ui --timeout 60 wait >/dev/null
expect_done RTC "$mark" "${client}Microsoft.Dynamics.Nav.Client.exe and $appdata\\$name.config are there"

# ------------------------------------------------------ Copy Web Client
from=$(($(journal_length) + 1))
lines=$(log_count '')
ui click copy_webclient >/dev/null || fail "Web: Copy Web Client is pressed"
ui --timeout 300 wait >/dev/null || fail "Web: the command ends (Ready...)"
texts=$(log_since "$lines")
printf '%s\n' "$texts" >"$ARTIFACTS/log-web.txt"
expect_line "Web: the copy from the image is logged" "$texts" \
  "Copy Web Client from ${media}WebClient\\Microsoft Dynamics NAV\\140\\Web Client to $instance_folder"
web_script=$(journal_records powershell "$from" | journal_field input)
expect_contains "Web: the web server instance is created for the server instance" "$web_script" \
  "New-NAVWebServerInstance -server localhost -serverinstance $name -WebServerInstance $name"
expect_line "Web: IIS holds the web client's application" "$(appcmd list app)" \
  "APP \"Default Web Site/$name\" (applicationPool:$name)"
expect_ok "Web: the published web client is in the IIS folder, its publish folder gone" \
  test -f "$WINEPREFIX/drive_c/inetpub/wwwroot/$name/appsettings.json" -a ! -e "$WINEPREFIX/drive_c/inetpub/wwwroot/$name/WebPublish"
thumbprint=$(sed -n 's/^certificate | \([0-9A-F]*\) | .*QuillmarkFerrule.*/\1/p' "$sim/certificates.txt" 2>/dev/null | tr -d '\r')
expect_line "Web: the machine certificate is bound to localhost:443" "$(tr -d '\r' <"$sim/iis.txt" 2>/dev/null)" \
  "sslcert | localhost:443 | $thumbprint | MY"
expect_ok "Web: the web client shortcut" test -f "$shortcuts/Webclient .lnk"
expect_eq "Web: no PowerShell error" "$(grep -c 'FullyQualifiedErrorId' <<<"$texts")" 0
expect_done Web "$lines" "IIS holds the application Default Web Site/$name"

# ------------------------------------------------------- Install License
licence="${media}SQLDemoDatabase\\CommonAppData\\Microsoft\\Microsoft Dynamics NAV\\140\\Database\\cronus.flf"
from=$(($(journal_length) + 1))
mark=$(log_count '')
dialog=$(ui click install_license -- openfile --preset)
expect_line "License: the licence dialog" "$dialog" "Select Licensefile"
ui --timeout 120 wait >/dev/null || fail "License: the command ends"
input=$(journal_records powershell "$from" | journal_field input)
expect_contains "License: the media's licence is imported into the instance" "$input" \
  "$(json_text "Import-NavServerLicense '$service' -Licensefile \"$licence\" -database NavDatabase")"
expect_eq "License: a server of 14 is not restarted" "$(grep -c Restart-Service <<<"$input")" 0
# The licence goes into the instance's database (the image holds the media's file).
licence_text=$(tr -d '\r' <"$WINEPREFIX/drive_c/Media/BC14/SQLDemoDatabase/CommonAppData/Microsoft/Microsoft Dynamics NAV/140/Database/cronus.flf" 2>/dev/null)
expect_line "License: the database holds the licence" "$(db_state "$id")" \
  "    licence $(sed -n 's/^Licensed to: //p' <<<"$licence_text") | $(sed -n 's/^Serial number: //p' <<<"$licence_text") | $(sed -n 's/^Expires: //p' <<<"$licence_text")"
expect_done License "$mark" "the server instance $name reports the licence of $licence"
expect_line "License: the import script is logged" "$(ui log | tr -d '\r')" \
  "Import-NavServerLicense '$service' -Licensefile \"$licence\" -database NavDatabase"

# ---------------------------------------------------- Install Extensions
write_app_packages "$packages"
rule=$(printf '&%.0s' $(seq 77))
from=$(($(journal_length) + 1))
lines=$(log_count '')
before=$(log_count "^$rule\$")
ui --timeout 20 wait enabled install_extensions >/dev/null || fail "Extensions: Install Extensions is available"
dialog=$(ui click install_extensions -- openfile 'C:\Apps\A Sales.app' 'C:\Apps\B Base.app' 'C:\Apps\C Reports.app')
expect_line "Extensions: the package dialog" "$dialog" "Please select file(s)"
wait_log_beyond "^$rule\$" $((before + 1))
ui --timeout 120 wait >/dev/null || fail "Extensions: the command ends"
texts=$(log_since "$lines")
printf '%s\n' "$texts" >"$ARTIFACTS/log-extensions.txt"
runs=$(journal_records powershell "$from" | grep -F 'NavPowerShellScript.ps1')
expect_eq "Extensions: the script runs once" "$(grep -c . <<<"$runs")" 1
expect_contains "Extensions: on the instance" "$(journal_field args <<<"$runs")" "-serverinstance \\\"$name\\\""
for package in 'A Sales' 'B Base' 'C Reports'; do
  expect_line "Extensions: $package is logged" "$texts" "C:\\Apps\\$package.app"
done
for app in Sales Base Reports; do
  expect_regex "Extensions: $app is installed on the instance" "$(cat "$apps" 2>/dev/null)" \
    "^app \| $name \| [0-9-]+ \| $app \| .* \| installed$"
done
work=$(sed -nE 's/^Executing:(.*)\\NavPowerShellScript\.ps1$/\1/p' <<<"$texts" | tail -n 1)
if [[ -n "$temp" && "$work" == "$temp\\"?* ]]; then pass "Extensions: the work folder is below temp"
else fail "Extensions: the work folder is below temp" "$work"; fi
unix_work=$(unix_path "$work")
expect_ok "Extensions: the work folder is removed" test -n "$work" -a -n "$unix_work" -a ! -e "$unix_work"
expect_done Extensions "$lines" "installed on server instance $name: "

# ------------------------------------------------ the tabs, as they show
# The log after many appends with lines longer than it is wide shows only
# its own text: the same as when it paints all of itself anew.
expect_ok "Log: after the appends it looks as when painted anew" log_repaints_alike log-after-appends
screenshot tab0-install
ui tab databases -- wait >/dev/null
expect_line "Databases tab: the database is listed" "$(ui get database_list)" "$id"
screenshot tab2-databases
ui tab services -- wait >/dev/null
rows=$(ui get service_list)
printf '%s\n' "$rows" >"$ARTIFACTS/services.txt"
display="Microsoft Dynamics 365 Business Central Server [\$$name]"
expect_eq "Services tab: the instance is listed as running" \
  "$(DISPLAY_NAME=$display SERVICE=$service awk -F'\t' \
       '$1 == ENVIRON["DISPLAY_NAME"] && $3 == ENVIRON["SERVICE"] { print $2 }' <<<"$rows")" running
screenshot tab1-services

# ----------------------------------------------------- Deinstall service
ui select service_list "$display" -- wait enabled deinstall_service >/dev/null || fail "Deinstall: the instance can be deinstalled"
lines=$(log_count '')
before=$(log_count '^Deleting shortcuts: ')
box=$(ui click deinstall_service -- answer yes)
expect_contains "Deinstall: the question names the service" "$box" "Are you sure you want to delete $display?"
wait_log_beyond '^Deleting shortcuts: ' $((before + 1))
ui --timeout 60 wait >/dev/null
texts=$(log_since "$lines")
printf '%s\n' "$texts" >"$ARTIFACTS/log-deinstall.txt"
expect_line "Deinstall: the removal names the service" "$texts" "Deleting service: $service"
expect_line "Deinstall: the web client goes with it" "$texts" "Deleting webclient"
expect_eq "Deinstall: the service is gone" "$(service_state "$service")" NONE
expect_ok "Deinstall: its program folder is gone" test -n "$program_folder" -a ! -e "$program_folder"
expect_ok "Deinstall: its shortcut folder is gone" test ! -e "$shortcuts"
iis_apps=$(appcmd list app)
expect_line "Deinstall: IIS still holds its root application" "$iis_apps" \
  'APP "Default Web Site/" (applicationPool:DefaultAppPool)'
expect_eq "Deinstall: IIS no longer holds its application" "$(grep -c "Default Web Site/$name\"" <<<"$iis_apps")" 0
rows=$(ui get service_list)
expect_eq "Deinstall: the list still shows the product's own server" \
  "$(cut -f3 <<<"$rows" | grep -cxF "${server_prefix}BC140")" 1
expect_eq "Deinstall: the list no longer shows it" "$(cut -f3 <<<"$rows" | grep -cxF "$service")" 0
expect_eq "Deinstall: the product's own server still runs" "$(service_state "${server_prefix}BC140")" RUNNING
expect_done Deinstall "$lines" "service $service is gone"
expect_line "Deinstall: the database stays" "$(db_state "$id" | head -n 1)" "  database $id | ONLINE"

# ------------------------------------------------------- Delete Database
ui tab databases -- wait >/dev/null
ui select database_list "$id" -- wait enabled delete_database >/dev/null || fail "Delete: the database can be deleted"
from=$(($(journal_length) + 1))
lines=$(log_count '')
box=$(ui click delete_database -- answer yes)
expect_contains "Delete: the question names the database" "$box" "Are you sure you want to delete $id?"
ui --timeout 60 wait status 0 'Ready...' >/dev/null 2>&1
for _ in $(seq 60); do [ -z "$(db_state "$id")" ] && break; sleep 0.5; done
ui wait >/dev/null
texts=$(log_since "$lines")
printf '%s\n' "$texts" >"$ARTIFACTS/log-delete.txt"
# Deinstall took the instance already: no instance of the database is left to remove.
expect_line "Delete: the database's instances are looked for, none is left" "$texts" \
  "Server instances of database $id: none"
expect_eq "Delete: no instance is removed twice" "$(grep -c '^Deleting service: ' <<<"$texts")" 0
expect_eq "Delete: the database is dropped once" \
  "$(journal_records sqlcmd "$from" | journal_field input | grep -c "DROP DATABASE \[$id\]")" 1
expect_eq "Delete: the SQL Server state no longer holds it" "$(db_state "$id")" ""
databases=$(ui get database_list)
expect_line "Delete: the other databases stay listed" "$databases" CRONUS
expect_done Delete "$lines" "database $id on $computer is gone"
expect_eq "Delete: the list no longer shows it" "$(grep -cxF "$id" <<<"$databases")" 0
screenshot tab2-deleted
ui tab install -- wait >/dev/null

# ------------------------------------------------------------------ Quit
from=$(($(journal_length) + 1))
ui log >"$ARTIFACTS/log-before-quit.txt"
pid=$FERRULE_PID
ui click quit >/dev/null
end_status "$pid" 60 >"$ARTIFACTS/exit-status"
FERRULE_PID=
expect_eq "Quit: the program ends with 0" "$(cat "$ARTIFACTS/exit-status")" 0
expect_eq "Quit: the last PowerShell call dismounts the image" \
  "$(journal_records powershell "$from" | tail -n 1 | journal_field input)" \
  "$(json_text "& dismount-diskimage -imagepath '$iso'"$'\r\n\r\n')"

# ------------------------------------------------- the machine at the end
expect_ok "End: the copied backup is deleted" test ! -e "$(c_file "$data_dir\\$backup")"
expect_eq "End: no image stays mounted" "$(grep -c '^image | ' "$images" 2>/dev/null)" 0
expect_eq "End: no instance service" "$(service_state "$service")" NONE
expect_eq "End: the database is gone" "$(db_state "$id")" ""
expect_ok "End: its data and log files are gone" \
  test ! -e "$(c_file "$data_dir\\${id}_1.mdf")" -a ! -e "$(c_file "$log_dir\\${id}_2.ldf")"
temp_after=$(temp_files)
new_in_temp=$(comm -13 <(printf '%s\n' "$temp_before") <(printf '%s\n' "$temp_after") |
  grep -vx -e '' -e NavInstallConfigFile.xml)
printf '%s\n' "$new_in_temp" >"$ARTIFACTS/temp-left.txt"
expect_eq "End: temp holds nothing new but the setup configuration" "$new_in_temp" ""
e2e_end
