#!/usr/bin/env bash
# Start-up on the simulated machine: the connect sequence finds the running
# default instance MSSQLSERVER (the agent running beside it is no instance,
# SQLEXPRESS is stopped), selects it, and lists its databases in the
# installation-ID proposals and the Databases tab. Reconnect finds
# the same again; with SQLEXPRESS running too, the newer SQLEXPRESS is
# selected and asked under COMPUTER\SQLEXPRESS; choosing an instance reads
# its databases, choosing the same one again does not.
# shellcheck disable=SC2016  # "$" in service names and passwords is meant
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin sql_startup
machine_reset || e2e_end
# Running, so that a display-name match that took the agent for an
# instance would show.
machine_service SQLSERVERAGENT RUNNING
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }

computer=$(ui env COMPUTERNAME)
temp=$(ui env TEMP)
databases=$'CRONUS\nDemo Database NAV (11-0)'
database_batch="Select name from master.dbo.sysdatabases where HAS_DBACCESS(name)=1 and name not in('master','tempdb','model','msdb') order by name;"

# What one connect sequence to the default instance shows.
check_default_connect() {  # WHEN COUNT
  local when=$1 count=$2 log texts
  log=$(ui log)
  printf '%s\n' "$log" >"$ARTIFACTS/log-$when.txt"
  texts=$(log_texts "$log")
  local line
  for line in "Found running SQL Server service MSSQLSERVER" \
              "SQL SERVER SERVICE SQLEXPRESS NOT RUNNING" \
              "Highest SQL Server Version: MSSQLSERVER|15.0.4153.1" \
              "Default Instance: MSSQLSERVER" \
              "MSSQLSERVER selected as defaultinstance"; do
    expect_eq "$when: the log holds \"$line\" once for each sequence" "$(grep -cxF -- "$line" <<<"$texts")" "$count"
  done
  expect_eq "$when: no other service is taken for a running instance (the agent runs)" \
    "$(grep -c '^Found running SQL Server service ' <<<"$texts")" "$count"
  expect_eq "$when: the instances are MSSQLSERVER, then the manual choice" "$(ui get sql_instance items)" \
    $'MSSQLSERVER\n<select manually>'
  expect_eq "$when: MSSQLSERVER is selected" "$(ui get sql_instance)" MSSQLSERVER
  expect_eq "$when: the installation-ID proposals are the accessible databases by name, the offline one left out" \
    "$(ui get installation_id items)" "$databases"
  expect_eq "$when: the Databases tab lists the same" "$(ui get database_list)" "$databases"
  expect_regex "$when: the installation ID stays a start ID" "$(ui get installation_id)" '^[0-9]{12}$'
}

check_default_connect start 1
sql=$(journal_records sqlcmd)
printf '%s\n' "$sql" >"$ARTIFACTS/sqlcmd-start.jsonl"
expect_eq "start: three sqlcmd calls, its release once, the service name and the databases" \
  "$(journal_field args <<<"$sql")" \
  "$(json_text "-?")
$(json_text "-x -I -f 65001 -C -S $computer -Q \"select @@ServiceName\"")
$(json_text "-x -I -f 65001 -C -S $computer -i \"$temp\\SQLInput.txt\"")"
expect_eq "start: the database batch arrives as the input file's lines" \
  "$(journal_field input <<<"$sql" | tail -n 1)" "$(json_text "$database_batch"$'\r\ngo\r\n')"
expect_eq "start: sqlcmd works in the temp folder, without secrets" \
  "$(journal_field cwd <<<"$sql" | sort -u) $(journal_field env <<<"$sql" | sort -u)" "$(json_text "$temp") "

from=$(($(journal_length) + 1))
reconnect
check_default_connect reconnect 2
expect_eq "reconnect: the service name is asked of the computer again, not of \"$computer\\\"" \
  "$(journal_records sqlcmd "$from" | journal_field args | grep -F 'ServiceName')" \
  "$(json_text "-x -I -f 65001 -C -S $computer -Q \"select @@ServiceName\"")"
screenshot install-tab

# Two instances: the greater file version wins, the default instance stays
# the one that answers to the computer's name.
machine_service 'MSSQL$SQLEXPRESS' RUNNING
from=$(($(journal_length) + 1))
reconnect
texts=$(log_texts "$(ui log)")
expect_line "both running: SQLEXPRESS is the highest" "$texts" "Highest SQL Server Version: SQLEXPRESS|16.0.1000.6"
expect_eq "both running: the default instance is still MSSQLSERVER" \
  "$(grep -F 'Default Instance: ' <<<"$texts" | tail -n 1)" "Default Instance: MSSQLSERVER"
expect_line "both running: SQLEXPRESS is selected" "$texts" "SQLEXPRESS selected as defaultinstance"
expect_eq 'both running: the instances in the order of their service keys (MSSQL$SQLEXPRESS first)' "$(ui get sql_instance items)" \
  $'SQLEXPRESS\nMSSQLSERVER\n<select manually>'
expect_eq "both running: SQLEXPRESS is selected in 36" "$(ui get sql_instance)" SQLEXPRESS
expect_eq "both running: the databases are read from $computer\\SQLEXPRESS" \
  "$(journal_records sqlcmd "$from" | journal_field args | tail -n 1)" \
  "$(json_text "-x -I -f 65001 -C -S $computer\\SQLEXPRESS -i \"$temp\\SQLInput.txt\"")"
expect_eq "both running: SQLEXPRESS has no user databases" "$(ui get database_list || echo "(the list cannot be read)")" ""

# Choosing the default instance reads its databases; choosing it again does not.
from=$(($(journal_length) + 1))
ui_logged select sql_instance MSSQLSERVER
expect_eq "choosing MSSQLSERVER reads its databases under the computer's name" \
  "$(journal_records sqlcmd "$from" | journal_field args)" \
  "$(json_text "-x -I -f 65001 -C -S $computer -i \"$temp\\SQLInput.txt\"")"
expect_eq "choosing MSSQLSERVER lists its databases" "$(ui get database_list)" "$databases"
expect_eq "the installation ID is kept through the new list" "$(ui get installation_id | grep -cE '^[0-9]{12}$')" 1
from=$(($(journal_length) + 1))
ui_logged select sql_instance MSSQLSERVER
expect_eq "choosing the same instance again runs no sqlcmd" "$(journal_records sqlcmd "$from")" ""
expect_eq "and keeps the list" "$(ui get database_list)" "$databases"
e2e_end
