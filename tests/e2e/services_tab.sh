#!/usr/bin/env bash
# The Services tab on the simulated machine: the list (12) of the services
# with display name, state, service name and program path, sorted by display
# name; a selected row offers to stop a running service or start a stopped
# one (14), and never to deinstall a service that is no product server (15);
# "Refresh servicelist" (16) reads the services anew.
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

expect_eq "the list is empty before the tab is shown" "$(ui get 12 || echo "(the list cannot be read)")" ""
ui tab 1 -- wait >/dev/null
rows=$(ui get 12)
printf '%s\n' "$rows" >"$ARTIFACTS/services.txt"
screenshot tab1-services
expect_line "MSSQLSERVER: running, with its program path" "$rows" "$default_row"
expect_line "SQLEXPRESS: stopped, under its service name, with its program path" "$rows" "$express_row"
expect_line "the agent is listed as a service of its own" "$rows" "$agent_row"
expect_eq "every row has four columns" "$(awk -F'\t' 'NF != 4' <<<"$rows")" ""
expect_eq "the rows are sorted by display name, without regard to case" \
  "$(tr '[:upper:]' '[:lower:]' <<<"$rows")" "$(tr '[:upper:]' '[:lower:]' <<<"$rows" | LC_ALL=C sort)"
expect_eq "no display name is a resource reference (\"@...\")" "$(cut -f1 <<<"$rows" | grep -c '^@')" 0
expect_ok "14 and 15 are disabled while no row is selected" ui wait disabled 14 -- wait disabled 15

ui select 12 'SQL Server (MSSQLSERVER)' -- wait text 14 'Stop service' >/dev/null
expect_eq "a running service: 14 offers to stop it" "$(ui get 14)" "Stop service"
expect_word "and 14 is enabled" "$(ui state 14)" enabled
expect_word "15 stays disabled: SQL Server is no product server" "$(ui state 15)" disabled
ui select 12 'SQL Server (SQLEXPRESS)' -- wait text 14 'Start service' >/dev/null
expect_eq "a stopped service: 14 offers to start it" "$(ui get 14)" "Start service"
expect_word "and 14 is enabled" "$(ui state 14)" enabled
expect_word "15 stays disabled" "$(ui state 15)" disabled

# The list shows what it read last; the refresh reads again.
machine_service 'MSSQL$SQLEXPRESS' RUNNING
expect_line "the list is not refreshed by itself" "$(ui get 12)" "$express_row"
ui click 16 >/dev/null
# The click is posted: the list is read once the rebuild shows (or not at all).
for _ in $(seq 60); do
  rows=$(ui get 12)
  grep -qxF -- "${express_row/stopped/running}" <<<"$rows" && break
  sleep 0.25
done
printf '%s\n' "$rows" >"$ARTIFACTS/services-refreshed.txt"
expect_line "after the refresh SQLEXPRESS is running" "$rows" "${express_row/stopped/running}"
expect_eq "the refresh keeps every other row" "$(grep -vF 'SQL Server (SQLEXPRESS)' <<<"$rows")" \
  "$(grep -vF 'SQL Server (SQLEXPRESS)' "$ARTIFACTS/services.txt")"
expect_word "16 is enabled again after the rebuild" "$(ui state 16)" enabled
expect_ok "with the selection gone, 14 and 15 are disabled again" ui wait disabled 14 -- wait disabled 15
screenshot tab1-services-refreshed

# 14 acts only on the row selected now: a change of tab reads the list
# again, no row is selected, and both commands are disabled; a click on 14
# then starts nothing. (The refresh clicked after it shows when the click
# has been handled: SQLEXPRESS, stopped meanwhile, reads stopped.)
ui select 12 'SQL Server Agent (MSSQLSERVER)' -- wait text 14 'Start service' >/dev/null
expect_word "the stopped agent selected: 14 is enabled" "$(ui state 14)" enabled
ui tab 2 -- tab 1 >/dev/null
expect_ok "after a change of tab 14 and 15 are disabled" ui wait disabled 14 -- wait disabled 15
machine_service 'MSSQL$SQLEXPRESS' STOPPED
ui click 14 -- click 16 >/dev/null
for _ in $(seq 60); do
  rows=$(ui get 12)
  grep -qxF -- "$express_row" <<<"$rows" && break
  sleep 0.25
done
expect_line "the refresh after the click shows SQLEXPRESS stopped" "$rows" "$express_row"
expect_line "the agent was not started" "$rows" "$agent_row"
expect_eq "... it is stopped" "$("$WINE" sc query SQLSERVERAGENT 2>/dev/null | tr -d '\r' |
  sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p')" STOPPED
ui tab 0 >/dev/null
e2e_end
