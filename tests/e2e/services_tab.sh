#!/usr/bin/env bash
# The Services tab on the simulated machine: the list of the services
# with display name, state, service name and program path, sorted by display
# name; a selected row offers to stop a running service or start a stopped
# one ("Start/Stop Service"), and never to deinstall a service that is no
# product server ("Deinstall service");
# "Refresh servicelist" reads the services anew.
# shellcheck disable=SC2016  # "$" in service names and passwords is meant
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin services_tab
machine_reset || e2e_end
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }

binn15='C:\Program Files\Microsoft SQL Server\MSSQL15.MSSQLSERVER\MSSQL\Binn'
binn16='C:\Program Files\Microsoft SQL Server\MSSQL16.SQLEXPRESS\MSSQL\Binn'
default_row="SQL Server (MSSQLSERVER)	running	MSSQLSERVER	\"$binn15\\sqlservr.exe\" -sMSSQLSERVER"
express_row="SQL Server (SQLEXPRESS)	stopped	MSSQL\$SQLEXPRESS	\"$binn16\\sqlservr.exe\" -sSQLEXPRESS"
agent_row="SQL Server Agent (MSSQLSERVER)	stopped	SQLSERVERAGENT	\"$binn15\\SQLAGENT.EXE\" -i MSSQLSERVER"

expect_eq "the list is empty before the tab is shown" "$(ui get service_list || echo "(the list cannot be read)")" ""
ui tab services -- wait >/dev/null
rows=$(ui get service_list)
printf '%s\n' "$rows" >"$ARTIFACTS/services.txt"
screenshot tab1-services
expect_line "MSSQLSERVER: running, with its program path" "$rows" "$default_row"
expect_line "SQLEXPRESS: stopped, under its service name, with its program path" "$rows" "$express_row"
expect_line "the agent is listed as a service of its own" "$rows" "$agent_row"
expect_eq "every row has four columns" "$(awk -F'\t' 'NF != 4' <<<"$rows")" ""
expect_eq "the rows are sorted by display name, without regard to case" \
  "$(tr '[:upper:]' '[:lower:]' <<<"$rows")" "$(tr '[:upper:]' '[:lower:]' <<<"$rows" | LC_ALL=C sort)"
expect_eq "no display name is a resource reference (\"@...\")" "$(cut -f1 <<<"$rows" | grep -c '^@')" 0
expect_ok "Start/Stop and Deinstall are disabled while no row is selected" ui wait disabled start_stop_service -- wait disabled deinstall_service

ui select service_list 'SQL Server (MSSQLSERVER)' -- wait text start_stop_service 'Stop service' >/dev/null
expect_eq "a running service: Start/Stop offers to stop it" "$(ui get start_stop_service)" "Stop service"
expect_word "and Start/Stop is enabled" "$(ui state start_stop_service)" enabled
expect_word "Deinstall stays disabled: SQL Server is no product server" "$(ui state deinstall_service)" disabled
ui select service_list 'SQL Server (SQLEXPRESS)' -- wait text start_stop_service 'Start service' >/dev/null
expect_eq "a stopped service: Start/Stop offers to start it" "$(ui get start_stop_service)" "Start service"
expect_word "and Start/Stop is enabled" "$(ui state start_stop_service)" enabled
expect_word "Deinstall stays disabled" "$(ui state deinstall_service)" disabled

# The list shows what it read last; the refresh reads again.
machine_service 'MSSQL$SQLEXPRESS' RUNNING
expect_line "the list is not refreshed by itself" "$(ui get service_list)" "$express_row"
ui click refresh_services >/dev/null
# The click is posted: the list is read once the rebuild shows (or not at all).
for _ in $(seq 60); do
  rows=$(ui get service_list)
  grep -qxF -- "${express_row/stopped/running}" <<<"$rows" && break
  sleep 0.25
done
printf '%s\n' "$rows" >"$ARTIFACTS/services-refreshed.txt"
expect_line "after the refresh SQLEXPRESS is running" "$rows" "${express_row/stopped/running}"
expect_eq "the refresh keeps every other row" "$(grep -vF 'SQL Server (SQLEXPRESS)' <<<"$rows")" \
  "$(grep -vF 'SQL Server (SQLEXPRESS)' "$ARTIFACTS/services.txt")"
# The rows show before the rebuild ends: the button comes back at its end.
expect_ok "Refresh is enabled again after the rebuild" ui wait enabled refresh_services
expect_ok "with the selection gone, Start/Stop and Deinstall are disabled again" ui wait disabled start_stop_service -- wait disabled deinstall_service
screenshot tab1-services-refreshed

# Start/Stop acts only on the row selected now: a change of tab reads the list
# again, no row is selected, and both commands are disabled; a click on Start/Stop
# then starts nothing. (The refresh clicked after it shows when the click
# has been handled: SQLEXPRESS, stopped meanwhile, reads stopped.)
ui select service_list 'SQL Server Agent (MSSQLSERVER)' -- wait text start_stop_service 'Start service' >/dev/null
expect_word "the stopped agent selected: Start/Stop is enabled" "$(ui state start_stop_service)" enabled
ui tab databases -- tab services >/dev/null
expect_ok "after a change of tab Start/Stop and Deinstall are disabled" ui wait disabled start_stop_service -- wait disabled deinstall_service
machine_service 'MSSQL$SQLEXPRESS' STOPPED
ui click start_stop_service -- click refresh_services >/dev/null
for _ in $(seq 60); do
  rows=$(ui get service_list)
  grep -qxF -- "$express_row" <<<"$rows" && break
  sleep 0.25
done
expect_line "the refresh after the click shows SQLEXPRESS stopped" "$rows" "$express_row"
expect_line "the agent was not started" "$rows" "$agent_row"
expect_eq "... it is stopped" "$("$WINE" sc query SQLSERVERAGENT 2>/dev/null | tr -d '\r' |
  sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p')" STOPPED
ui tab install >/dev/null
e2e_end
