#!/usr/bin/env bash
# A customer's name in other letters, on machines of other languages: the
# demo database, a server instance and the report for an installation ID such
# as "Müller GmbH", on a simulated machine whose Windows runs in another
# locale (its ANSI and OEM code pages), whose SQL Server may speak German and
# may have NOCOUNT among its user options.
#
#   languages.sh de   German Windows (ANSI 1252, OEM 850), German SQL Server,
#                     built-in accounts with German names; ID "Müller GmbH"
#   languages.sh cs   Czech Windows (ANSI 1250, OEM 852), SQL Server with
#                     NOCOUNT on and the Latin1 collation its setup proposes
#                     by default; an ID whose letters Windows-1252 lacks
#
# Every batch and script names the database exactly as typed; the database is
# restored, asked about before it is restored over, named by the server
# instance's CustomSettings.config, listed by the report (strict UTF-8 JSON)
# and deleted alone, each command ending as it does in English.
# shellcheck disable=SC2016  # "$" in service names is meant
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
variant=${1:?de or cs}
e2e_begin "languages_$variant"
# shellcheck source=tests/e2e/db_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/db_lib.sh"

case $variant in
  de) locale=de_DE.UTF-8 language=de nocount=no id='Müller GmbH' ansi=1252 oem=850
      network_service='NT-AUTORITÄT\NETZWERKDIENST' ;;
  cs) locale=cs_CZ.UTF-8 language=en nocount=yes id='Příliš žluťoučký' ansi=1250 oem=852
      network_service='NT AUTHORITY\NETWORK SERVICE' ;;
  *) echo "languages.sh: no variant $variant" >&2; exit 2 ;;
esac
if ! locale -a 2>/dev/null | grep -qix "${locale%.UTF-8}.utf-\\?8"; then
  fail "the locale $locale exists (scripts/setup makes it)"
  e2e_end
fi
# Every Windows program of the scenario, the program's tools included, runs
# in that locale: Wine takes the code pages from it.
export LC_ALL=$locale

runner="$(dirname "$FERRULE_EXE")/ferrule-run.exe"
server_prefix='MicrosoftDynamicsNAVServer$'
# The server instance's name: the ID with every character but a-z, 0-9, "_"
# and "-" replaced by "_".
name=$(python3 -c 'import re, sys; print(re.sub(r"[^A-Za-z0-9_-]", "_", sys.argv[1]))' "$id")
service="$server_prefix$name"

service_state() {  # SERVICE: RUNNING, STOPPED, ... or NONE
  "$WINE" "$FERRULE_BUILD_DIR/sim/bin/tests/svcquery.exe" "$1" 2>/dev/null | tr -d '\r' | cut -d' ' -f1
}
unix_path() { "$WINE" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
remove_instance() {
  "$WINE" sc stop "$service" </dev/null >/dev/null 2>&1
  "$WINE" sc delete "$service" </dev/null >/dev/null 2>&1
}
# The machine speaks English again for the scenarios after this one.
trap 'e2e_cleanup; remove_instance; rm -f "$WINEPREFIX/drive_c/ferrule-sim/profile.txt"' EXIT

# Clicks a command and waits for its result line; answers its questions.
results() { log_count '^(Done|Failed|Not checked): '; }
run_command() {  # STEP CONTROL [DRIVER ARGS ...]
  local step=$1 control=$2 before
  shift 2
  before=$(results)
  mark=$(log_count '')
  ui click "$control" "$@" >"$ARTIFACTS/driver-$step.txt" || fail "$step: $control is pressed"
  wait_log_count '^(Done|Failed|Not checked): ' "$before"
  ui --timeout 120 wait >/dev/null || fail "$step: the command ends"
  log_texts "$(ui log)" | tail -n +"$((mark + 1))" >"$ARTIFACTS/log-$step.txt"
}
result_of() { grep -E '^(Done|Failed|Not checked): ' "$ARTIFACTS/log-$1.txt" | tail -n 1; }

machine_reset || e2e_end
bash -c '. "$1/sim/machine-lib.sh" && profile_set "$2" language "$3" && profile_set "$2" nocount "$4" &&
         profile_set "$2" collation 1252' profile \
  "$E2E_SOURCE_DIR" "$WINEPREFIX" "$language" "$nocount" >>"$ARTIFACTS/machine.log" 2>&1 ||
  fail "the machine's profile is set"
remove_instance
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
computer=$(ui env COMPUTERNAME)
# Wine's folder dialog ignores the driver's first selection of a session.
ui click choose_destination -- folder 'C:\Media' -- wait >/dev/null
ui click choose_media_folder -- folder 'C:\Media\BC14' -- answer ok >/dev/null
ui wait >/dev/null
ui settext installation_id "$id" -- wait >/dev/null
expect_eq "the installation ID is typed" "$(ui get installation_id)" "$id"

# ------------------------------------------------- Install Cronus database
from=$(($(journal_length) + 1))
run_command cronus install_cronus
expect_contains "Cronus: done, the database is online" "$(result_of cronus)" "Done: database $id on $computer is online"
db=$(db_state "$id")
printf '%s\n' "$db" >"$ARTIFACTS/state-cronus.txt"
expect_line "Cronus: the server holds the database by its name" "$db" "  database $id | ONLINE"
expect_line "Cronus: with the backup's product tables" "$db" "    version 140200"
batches=$(sql_batches "$from")
printf '%s\n' "$batches" >"$ARTIFACTS/batches-cronus.txt"
expect_regex "Cronus: the batches name the database exactly" "$batches" "create database \\[$id\\]"
expect_eq "Cronus: no batch names it otherwise" \
  "$(grep -F -e '?' -e $'\xEF\xBF\xBD' <<<"$batches" | grep -vF -e "[$id]" -e "N'$id'" -c)" 0
expect_contains "Cronus: the system account is asked of the machine by its identifier" "$batches" \
  "SUSER_SNAME(SID_BINARY(N'S-1-5-18'))"
expect_line "Cronus: the database is listed as it is named" "$(ui get database_list)" "$id"
expect_line "Cronus: the Network Service is a user, by the name the machine gives it" "$db" \
  "    user $network_service | $network_service"

# ---------------------------------- the same name again: asked before anything
from=$(($(journal_length) + 1))
box=$(ui click install_cronus -- answer no) || fail "Again: the question comes when the database exists"
ui --timeout 120 wait >/dev/null
printf '%s\n' "$box" >"$ARTIFACTS/box-overwrite.txt"
expect_contains "Again: the question names the database" "$box" "This will overwrite the current database $id."
expect_eq "Again: No sends no batch that names the database" \
  "$(sql_batches "$from" | grep -cF "[$id]")" 0
expect_line "Again: the database is still there" "$(db_state "$id" | head -n 1)" "  database $id | ONLINE"

# ------------------------------------------------------- Copy MiddleTier
run_command middletier copy_middletier
expect_contains "MiddleTier: done" "$(result_of middletier)" "Done: "
expect_eq "MiddleTier: the instance's service runs, connected to its database" "$(service_state "$service")" RUNNING
install_to=$(ui get install_folder)
config="$(unix_path "${install_to%\\}\\$name\\Service\\")/CustomSettings.config"
cp "$config" "$ARTIFACTS/CustomSettings.config" 2>/dev/null
expect_xml "MiddleTier: CustomSettings.config is XML" "$config"
expect_eq "MiddleTier: an XML parser reads the database's name from it" \
  "$(xmllint --xpath 'string(//add[@key="DatabaseName"]/@value)' "$config" 2>&1)" "$id"
expect_eq "MiddleTier: the certificate script grants the key by the Network Service's identifier" \
  "$(journal_records powershell | journal_field script | grep -c "SecurityIdentifier 'S-1-5-20'")" \
  "$(journal_records powershell | journal_field script | grep -c 'FileSystemAccessRule')"

# ------------------------------------------------------------------ report
# One Ferrule at a time: the window goes before the report runs.
ferrule_stop
mkdir -p "$WINEPREFIX/drive_c/Ferrule"
cp "$runner" "$WINEPREFIX/drive_c/Ferrule/ferrule-run.exe"
(cd "$WINEPREFIX/drive_c" && FERRULE_JOURNAL=$(z_drive "$JOURNAL") \
   exec "$WINE" 'C:\Ferrule\ferrule-run.exe' report --json </dev/null >"$ARTIFACTS/report.out" 2>"$ARTIFACTS/report.err")
json=$(grep -a '^{' "$ARTIFACTS/report.out" | head -n 1)
printf '%s' "$json" >"$ARTIFACTS/report.json"
expect_ok "Report: its JSON is strict UTF-8" python3 -c 'import sys; open(sys.argv[1], "rb").read().decode("utf-8", "strict")' \
  "$ARTIFACTS/report.json"
names=$(python3 -c '
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
for s in r["sql_servers"]["items"]:
    for d in s.get("databases", []): print("database", d.get("name"))
for i in r["server_instances"]["items"]: print("instance", i.get("instance"), i.get("database_name"))
' "$ARTIFACTS/report.json" 2>"$ARTIFACTS/python.err")
printf '%s\n' "$names" >"$ARTIFACTS/report-names.txt"
expect_line "Report: the database is listed by its name" "$names" "database $id"
expect_line "Report: the server instance names it as its database" "$names" "instance $name $id"

# --------------------------------------------------------- Delete Database
remove_instance
ferrule_start || { fail "ferrule.exe comes up again"; e2e_end; }
ui tab databases -- wait >/dev/null
ui select database_list "$id" -- wait enabled delete_database >/dev/null || fail "Delete: the database can be chosen"
from=$(($(journal_length) + 1))
run_command delete delete_database -- answer yes
expect_contains "Delete: done, the database is gone" "$(result_of delete)" "Done: database $id on $computer is gone"
expect_eq "Delete: the state no longer holds it" "$(db_state "$id")" ""
expect_line "Delete: CRONUS stays" "$(db_state CRONUS | head -n 1)" "  database CRONUS | ONLINE"
expect_eq "Delete: one DROP, of that database" \
  "$(sql_batches "$from" | grep -o 'DROP DATABASE \[[^]]*\]' | sort -u)" "DROP DATABASE [$id]"

# --------------------------------------------- what the tools were handed
expect_eq "no call of a played tool holds a replacement character" \
  "$(grep -c $'\xEF\xBF\xBD' "$JOURNAL")" 0
echo "code pages: ANSI $ansi, OEM $oem ($locale)" >"$ARTIFACTS/machine-language.txt"
e2e_end
