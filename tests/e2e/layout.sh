#!/usr/bin/env bash
# The window as built on Windows 10: every control with its place, kind,
# position, size and caption, the states after the connect sequence, the
# lists' columns and the status bar's fields; a screenshot of each tab.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin layout
expect_eq "the prefix reports Windows 10" "$(ui osversion | cut -d. -f1)" "10"
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }

snapshot=$(ui controls)
printf '%s\n' "$snapshot" >"$ARTIFACTS/controls.txt"
field() { awk -F'\t' -v id="$(control_id "$1")" -v n="$2" '$1 == id { print $n }' <<<"$snapshot"; }  # NAME COLUMN

# The status bar's height decides where the lower left controls stand.
read -r _ _ _ SB <<<"$(field status_bar 4)"
[ -n "${SB:-}" ] || { fail "the status bar is there"; e2e_end; }

env=$(ui env 'ProgramFiles(X86)' -- env ProgramFiles -- env USERDOMAIN -- env USERNAME)
programfiles_x86=$(sed -n 1p <<<"$env")
programfiles=$(sed -n 2p <<<"$env")
account="$(sed -n 3p <<<"$env") \\$(sed -n 4p <<<"$env")"
install_folder="${programfiles_x86:-$programfiles}\\Microsoft Dynamics NAV\\"
add_user="Add Windows user ${account^^} to database"

# name|where|kind|x|y|width|height|caption ('*': the caption is checked below or not fixed)
table=$(cat <<'TABLE'
quit|window|button|792|590-SB|200|40|Quit
log|window|editor|488|28|504|530|*
windows_auth|window|option|20|590-SB|350|20|Use Windows Authentication for access to SQL Server
sql_auth|window|option|20|610-SB|150|20|Use SQL Authentication
sql_login|window|textfield|170|610-SB|100|20|username
sql_password|window|passwordfield|280|610-SB|100|20|*
reconnect|window|button|390|590-SB|90|40|Reconnect
tabs|window|tabpanel|8|8|480|550|Install|Services|Databases
installation_source|tab0|readonlyfield|20|20|150|20|Select installation source
install_folder|tab0|readonlyfield|20|54|180|20|@install_folder
label_install_to|tab0|label|20|41|200|11|Install to:
label_installation_id|tab0|label|20|76|200|11|InstallationID/Databases:
installation_id|tab0|editablecombo|20|88|200|20|*
label_auth_type|tab0|label|20|110|200|14|Authenticationtype:
credential_type|tab0|dropdownlist|20|124|200|20|Windows
db_in_default_dir|tab0|checkbox|20|150|200|13|Install DB in SQLServer's default dir
label_sql_instance|tab0|label|20|170|200|11|SQL Server instance:
sql_instance|tab0|dropdownlist|20|186|200|20|*
choose_media_folder|tab0|button|170|20|20|20|...
choose_iso|tab0|button|190|20|30|20|.ISO
choose_destination|tab0|button|200|55|20|20|...
shortcut_all_users|tab0|checkbox|20|210|200|13|Create shortcut for all users
restore_database|tab0|multilinebutton|250|20|200|40|Restore database
install_cronus|tab0|multilinebutton|250|65|200|40|Install Cronus database
install_from_dvd|tab0|multilinebutton|250|110|200|40|Install from DVD
install_xp|tab0|multilinebutton|250|155|200|40|Install Extended Stored Procedures
copy_classic_client|tab0|multilinebutton|250|200|200|40|Copy Classic Client
copy_rtc|tab0|multilinebutton|250|245|200|40|Copy Role Tailored Client
copy_middletier|tab0|multilinebutton|250|290|200|40|Copy MiddleTier
copy_webclient|tab0|multilinebutton|250|335|200|40|Copy Web Client
install_license|tab0|multilinebutton|250|380|200|40|Install License
install_extensions|tab0|multilinebutton|250|425|200|40|Install Extensions
install_vscode|tab0|multilinebutton|250|470|200|40|Install Visual Studio Code
service_list|tab1|list|20|20|430|440|*
start_stop_service|tab1|multilinebutton|20|470|100|40|Start/Stop Service
deinstall_service|tab1|multilinebutton|130|470|100|40|Deinstall service
refresh_services|tab1|multilinebutton|240|470|100|40|Refresh servicelist
services_to_manual|tab1|multilinebutton|350|470|100|40|Set all NAV services to manual
database_list|tab2|list|20|20|430|440|*
delete_database|tab2|multilinebutton|20|470|100|40|Delete Database
recovery_simple|tab2|multilinebutton|130|470|100|40|Set recovery to simple, shrink logfile
add_windows_user|tab2|multilinebutton|240|470|100|40|@add_user
delete_all_users|tab2|multilinebutton|350|470|100|40|Delete all users from database
status_bar|window|statusbar|0|640-SB|1000|SB|*
TABLE
)

expect_eq "exactly the controls of the table exist (no 5, 25, 37)" \
  "$(cut -f1 <<<"$snapshot" | sort -n | tr '\n' ' ')" \
  "$(cut -d'|' -f1 <<<"$table" | while read -r name; do control_id "$name"; echo; done | sort -n | tr '\n' ' ')"

while IFS='|' read -r name where kind x y w h caption; do
  line=$(awk -F'\t' -v id="$(control_id "$name")" '$1 == id' <<<"$snapshot")
  [ -n "$line" ] || continue  # reported by the check above
  place="$x $((${y//SB/$SB})) $w $((${h//SB/$SB}))"
  expect_eq "control $name: place, kind, position and size" "$(cut -f2,3,4 <<<"$line")" \
    "$where	$kind	$place"
  case $caption in
    '*') ;;
    @install_folder) expect_eq "control $name: text" "$(cut -f6 <<<"$line")" "$install_folder" ;;
    @add_user) expect_eq "control $name: caption" "$(cut -f6 <<<"$line")" "$add_user" ;;
    *) expect_eq "control $name: caption" "$(cut -f6 <<<"$line")" "$caption" ;;
  esac
done <<<"$table"

expect_eq "tooltip of the installation folder" "$(ui tooltip install_folder)" "Install into: $install_folder"
expect_eq "tooltip of the installation ID" "$(ui tooltip installation_id)" \
  "This will determine the name of the database, the name of the service and the location of the files"
expect_regex "the installation ID is a twelve-digit start ID" "$(field installation_id 6)" '^[0-9]{12}$'
expect_eq "credential types before any media" "$(ui get credential_type items)" $'Windows\nUserName'
expect_eq "service list columns" "$(ui get service_list columns)" \
  $'Service\t300\nStatus\t50\nServicename\t200\nProgramfile\t200'
expect_eq "database list columns" "$(ui get database_list columns)" $'Database\t430'
expect_eq "status bar fields of 940 and 60 pixels" "$(ui get status_bar parts)" $'940\n60'

# name|words the state must hold
while IFS='|' read -r name words; do
  state=$(field "$name" 5)
  for word in $words; do expect_word "control $name is $word after the connect sequence" "$state" "$word"; done
done <<'STATES'
windows_auth|enabled checked
sql_auth|enabled unchecked
sql_login|disabled
sql_password|disabled
db_in_default_dir|checked
shortcut_all_users|unchecked
start_stop_service|disabled
deinstall_service|disabled
delete_database|disabled
recovery_simple|disabled
add_windows_user|disabled
delete_all_users|disabled
install_cronus|disabled
install_xp|disabled
install_from_dvd|disabled
copy_classic_client|disabled
copy_rtc|disabled
copy_webclient|disabled
copy_middletier|disabled
install_extensions|disabled
install_license|disabled
restore_database|enabled
install_vscode|enabled
tabs|enabled selected=0
STATES

tab=0
for page in install services databases; do
  ui tab "$page" >/dev/null
  expect_eq "tab $tab is shown" "$(ui get tabs)" "$(cut -d'|' -f$((tab + 1)) <<<'Install|Services|Databases')"
  screenshot "tab$tab-$(ui get tabs | tr '[:upper:]' '[:lower:]')"
  tab=$((tab + 1))
done
ui tab install >/dev/null
e2e_end
