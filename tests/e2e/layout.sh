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
field() { awk -F'\t' -v id="$1" -v n="$2" '$1 == id { print $n }' <<<"$snapshot"; }

# The status bar's height decides where the lower left controls stand.
read -r _ _ _ SB <<<"$(field 46 4)"
[ -n "${SB:-}" ] || { fail "the status bar is there"; e2e_end; }

env=$(ui env 'ProgramFiles(X86)' -- env ProgramFiles -- env USERDOMAIN -- env USERNAME)
programfiles_x86=$(sed -n 1p <<<"$env")
programfiles=$(sed -n 2p <<<"$env")
account="$(sed -n 3p <<<"$env") \\$(sed -n 4p <<<"$env")"
install_folder="${programfiles_x86:-$programfiles}\\Microsoft Dynamics NAV\\"
add_user="Add Windows user ${account^^} to database"

# id|where|kind|x|y|width|height|caption ('*': the caption is checked below or not fixed)
table=$(cat <<'TABLE'
6|window|button|792|590-SB|200|40|Quit
11|window|editor|488|28|504|530|*
33|window|option|20|590-SB|350|20|Use Windows Authentication for access to SQL Server
34|window|option|20|610-SB|150|20|Use SQL Authentication
31|window|textfield|170|610-SB|100|20|username
32|window|passwordfield|280|610-SB|100|20|*
35|window|button|390|590-SB|90|40|Reconnect
0|window|tabpanel|8|8|480|550|Install|Services|Databases
7|tab0|readonlyfield|20|20|150|20|Select installation source
8|tab0|readonlyfield|20|54|180|20|@install_folder
1|tab0|label|20|41|200|11|Install to:
2|tab0|label|20|76|200|11|InstallationID/Databases:
29|tab0|editablecombo|20|88|200|20|*
4|tab0|label|20|110|200|14|Authenticationtype:
30|tab0|dropdownlist|20|124|200|20|Windows
22|tab0|checkbox|20|150|200|13|Install DB in SQLServer's default dir
3|tab0|label|20|170|200|11|SQL Server instance:
36|tab0|dropdownlist|20|186|200|20|*
9|tab0|button|170|20|20|20|...
10|tab0|button|190|20|30|20|.ISO
23|tab0|button|200|55|20|20|...
24|tab0|checkbox|20|210|200|13|Create shortcut for all users
27|tab0|multilinebutton|250|20|200|40|Restore database
26|tab0|multilinebutton|250|65|200|40|Install Cronus database
39|tab0|multilinebutton|250|110|200|40|Install from DVD
38|tab0|multilinebutton|250|155|200|40|Install Extended Stored Procedures
40|tab0|multilinebutton|250|200|200|40|Copy Classic Client
41|tab0|multilinebutton|250|245|200|40|Copy Role Tailored Client
43|tab0|multilinebutton|250|290|200|40|Copy MiddleTier
42|tab0|multilinebutton|250|335|200|40|Copy Web Client
45|tab0|multilinebutton|250|380|200|40|Install License
44|tab0|multilinebutton|250|425|200|40|Install Extensions
28|tab0|multilinebutton|250|470|200|40|Install Visual Studio Code
12|tab1|list|20|20|430|440|*
14|tab1|multilinebutton|20|470|100|40|Start/Stop Service
15|tab1|multilinebutton|130|470|100|40|Deinstall service
16|tab1|multilinebutton|240|470|100|40|Refresh servicelist
17|tab1|multilinebutton|350|470|100|40|Set all NAV services to manual
13|tab2|list|20|20|430|440|*
18|tab2|multilinebutton|20|470|100|40|Delete Database
19|tab2|multilinebutton|130|470|100|40|Set recovery to simple, shrink logfile
20|tab2|multilinebutton|240|470|100|40|@add_user
21|tab2|multilinebutton|350|470|100|40|Delete all users from database
46|window|statusbar|0|640-SB|1000|SB|*
TABLE
)

expect_eq "exactly the controls of the table exist (no 5, 25, 37)" \
  "$(cut -f1 <<<"$snapshot" | sort -n | tr '\n' ' ')" \
  "$(cut -d'|' -f1 <<<"$table" | sort -n | tr '\n' ' ')"

while IFS='|' read -r id where kind x y w h caption; do
  line=$(awk -F'\t' -v id="$id" '$1 == id' <<<"$snapshot")
  [ -n "$line" ] || continue  # reported by the check above
  place="$x $((${y//SB/$SB})) $w $((${h//SB/$SB}))"
  expect_eq "control $id: place, kind, position and size" "$(cut -f2,3,4 <<<"$line")" \
    "$where	$kind	$place"
  case $caption in
    '*') ;;
    @install_folder) expect_eq "control $id: text" "$(cut -f6 <<<"$line")" "$install_folder" ;;
    @add_user) expect_eq "control $id: caption" "$(cut -f6 <<<"$line")" "$add_user" ;;
    *) expect_eq "control $id: caption" "$(cut -f6 <<<"$line")" "$caption" ;;
  esac
done <<<"$table"

expect_eq "tooltip of the installation folder" "$(ui tooltip 8)" "Install into: $install_folder"
expect_eq "tooltip of the installation ID" "$(ui tooltip 29)" \
  "This will determine the name of the database, the name of the service and the location of the files"
expect_regex "the installation ID is a twelve-digit start ID" "$(field 29 6)" '^[0-9]{12}$'
expect_eq "credential types before any media" "$(ui get 30 items)" $'Windows\nUserName'
expect_eq "service list columns" "$(ui get 12 columns)" \
  $'Service\t300\nStatus\t50\nServicename\t200\nProgramfile\t200'
expect_eq "database list columns" "$(ui get 13 columns)" $'Database\t430'
expect_eq "status bar fields of 940 and 60 pixels" "$(ui get 46 parts)" $'940\n60'

# id|words the state must hold
while IFS='|' read -r id words; do
  state=$(field "$id" 5)
  for word in $words; do expect_word "control $id is $word after the connect sequence" "$state" "$word"; done
done <<'STATES'
33|enabled checked
34|enabled unchecked
31|disabled
32|disabled
22|checked
24|unchecked
14|disabled
15|disabled
18|disabled
19|disabled
20|disabled
21|disabled
26|disabled
38|disabled
39|disabled
40|disabled
41|disabled
42|disabled
43|disabled
44|disabled
45|disabled
27|enabled
28|enabled
0|enabled selected=0
STATES

for tab in 0 1 2; do
  ui tab "$tab" >/dev/null
  expect_eq "tab $tab is shown" "$(ui get 0)" "$(cut -d'|' -f$((tab + 1)) <<<'Install|Services|Databases')"
  screenshot "tab$tab-$(ui get 0 | tr '[:upper:]' '[:lower:]')"
done
ui tab 0 >/dev/null
e2e_end
