#!/usr/bin/env bash
# A server typed in through "<select manually>" of the SQL Server instances: a cancelled prompt
# changes no entry; a name that would break sqlcmd's command line is refused
# before anything runs; a server where the login is no sysadmin is dropped
# again and the first instance selected; with the sa login, which is one, the
# server stays and its databases are listed.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin sql_manual
machine_reset || e2e_end
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }

login=$(ui env USERDOMAIN)\\$(ui env USERNAME)
login=${login^^}
databases=$'CRONUS\nDemo Database NAV (11-0)'
expect_eq "at the start: the default instance, then the manual choice" "$(ui get sql_instance items)" \
  $'MSSQLSERVER\n<select manually>'

# The prompt, cancelled.
from=$(($(journal_length) + 1))
prompt=$(ui select sql_instance '<select manually>' -- prompt --cancel)
ui wait >/dev/null
journal_records sqlcmd "$from" >"$ARTIFACTS/sqlcmd-cancelled.jsonl"
expect_contains "the prompt asks for a server" "$prompt" \
  "Please enter the servername (and serverinstance) you want to connect to"
expect_eq "a cancelled prompt leaves the entries as they were" "$(ui get sql_instance items)" \
  $'MSSQLSERVER\n<select manually>'
expect_eq "the selection stays on the manual choice" "$(ui get sql_instance)" "<select manually>"

# A name with a blank and a double quote.
hostile='OTHERSQL" -Q "drop database CRONUS'
from=$(($(journal_length) + 1))
ui select sql_instance '<select manually>' -- prompt "$hostile" >/dev/null
ui wait >/dev/null
texts=$(log_texts "$(ui log)")
expect_line "the typed name is logged" "$texts" "$hostile"
expect_line "a name with blanks or quotes is refused" "$texts" \
  'A server name cannot hold blanks, quotes or "|"; nothing was changed'
expect_eq "the refused name runs no sqlcmd" "$(journal_records sqlcmd "$from")" ""
expect_eq "the refused name changes no entry" "$(ui get sql_instance items)" $'MSSQLSERVER\n<select manually>'

# A server where the Windows login may connect but is no sysadmin.
from=$(($(journal_length) + 1))
ui select sql_instance '<select manually>' -- prompt OTHERSQL >/dev/null
ui wait >/dev/null
log=$(ui log)
printf '%s\n' "$log" >"$ARTIFACTS/log-othersql.txt"
texts=$(log_texts "$log")
expect_eq "OTHERSQL is asked for its sysadmins as $login, and the entry is dropped" \
  "$(sed -n '/^OTHERSQL$/,$p' <<<"$texts" | grep -xF -e "$login" -e 'You are not a SysAdmin on this server!')" \
  "$login
You are not a SysAdmin on this server!"
sql=$(journal_records sqlcmd "$from")
printf '%s\n' "$sql" >"$ARTIFACTS/sqlcmd-othersql.jsonl"
expect_regex "the sysadmin question goes to OTHERSQL alone, without trusting its certificate" \
  "$(journal_field args <<<"$sql" | head -n 1)" '^-x -I -f 65001 -S OTHERSQL -i '
expect_contains "it asks the server whether the login is a sysadmin" "$(journal_field input <<<"$sql" | head -n 1)" \
  "IS_SRVROLEMEMBER(N'sysadmin')"
expect_eq "the entries: the first instance, then the manual choice once more" "$(ui get sql_instance items)" \
  $'MSSQLSERVER\n<Select manually>'
expect_eq "the first instance is selected" "$(ui get sql_instance)" MSSQLSERVER
expect_eq "its databases are listed" "$(ui get database_list)" "$databases"

# The same server as sa, a sysadmin there: it stays, and it is what the
# databases are read from.
sa_password=$(sed -n '/^server OTHERSQL /,/^server /s/^ *login sql | sa | //p' \
  "$WINEPREFIX/drive_c/ferrule-sim/sqlstate.initial.txt" | tr -d '\r')
ui click sql_auth -- wait enabled sql_password -- settext sql_login sa -- settext sql_password "$sa_password" >/dev/null
from=$(($(journal_length) + 1))
ui select sql_instance '<Select manually>' -- prompt OTHERSQL >/dev/null
ui wait >/dev/null
texts=$(log_texts "$(ui log)")
expect_eq "as sa: no new refusal" "$(grep -cxF 'You are not a SysAdmin on this server!' <<<"$texts")" 1
expect_eq "as sa: the entry stays, marked manual" "$(ui get sql_instance items)" \
  $'MSSQLSERVER\nOTHERSQL <manual>\n<Select manually>'
expect_eq "as sa: and is selected" "$(ui get sql_instance)" "OTHERSQL <manual>"
expect_eq "as sa: the databases are those of OTHERSQL" "$(ui get database_list)" $'Payroll\nShared NAV'
expect_eq "as sa: every call went to OTHERSQL as sa" \
  "$(journal_records sqlcmd "$from" | journal_field args | sed -E 's/ -i \\"[^"]*"//' | sort -u)" \
  "$(json_text '-x -I -f 65001 -S OTHERSQL -U "sa"')"
screenshot manual-server
e2e_end
