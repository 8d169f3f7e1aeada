#!/usr/bin/env bash
# SQL authentication (33/34, login 31, password 32): the password reaches
# sqlcmd in SQLCMDPASSWORD of its own environment and nowhere else: not on
# a command line, not in an input file, not in the activity log nor its
# kept files, not in a file left in the temp folder. The right sa password connects; a wrong one
# with blanks and quotes arrives unchanged and is refused by the server;
# back on Windows authentication no credential travels; a password of
# blanks only runs no sqlcmd at all.
# shellcheck disable=SC2016  # "$" in service names and passwords is meant
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin sql_auth_secret
machine_reset || e2e_end
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }

computer=$(ui env COMPUTERNAME)
temp=$(ui env TEMP)
temp_folder=$("$WINE" winepath -u "$temp" 2>/dev/null | tr -d '\r')
kept_folder=$("$WINE" winepath -u "$(ui env ProgramData)\\Ferrule\\Logs" 2>/dev/null | tr -d '\r')
databases=$'CRONUS\nDemo Database NAV (11-0)'
sa_password=$(sed -n '/^server MSSQLSERVER /,/^server /s/^ *login sql | sa | //p' \
  "$WINEPREFIX/drive_c/ferrule-sim/sqlstate.initial.txt" | tr -d '\r')
[ -n "$sa_password" ] || { fail "the machine's state names the sa password"; e2e_end; }
wrong_password='Wr0ng-7Q "pass word" & %TEMP% $(x) '$'\u00df'

expect_ok "SQL authentication makes login and password editable" \
  ui click sql_auth -- wait enabled sql_login -- wait enabled sql_password
ui settext sql_login sa >/dev/null

# Where a password must not be: the calls' arguments and input files since
# record FROM, the activity log and every kept file of it, the files in the
# temp folder.
check_secret_stays() {  # WHEN PASSWORD FROM
  local when=$1 secret=$2 from=$3 records log
  records=$(journal_records sqlcmd "$from")
  expect_eq "$when: no argument list holds the password" \
    "$(journal_field args <<<"$records" | grep -cF -- "$(json_text "$secret")")" 0
  expect_eq "$when: no input file holds the password" \
    "$(journal_field input <<<"$records" | grep -cF -- "$(json_text "$secret")")" 0
  log=$(ui log)
  printf '%s\n' "$log" >"$ARTIFACTS/log-$when.txt"
  expect_eq "$when: the activity log does not show the password" "$(grep -cF -- "$secret" <<<"$log")" 0
  if compgen -G "$kept_folder/ferrule-*.log" >/dev/null; then
    expect_eq "$when: no kept activity log holds the password" \
      "$(grep -lF -- "$secret" "$kept_folder"/ferrule-*.log)" ""
  else
    fail "$when: the activity log is kept in $kept_folder, to be looked into"
  fi
  if [ -f "$temp_folder/SQLInput.txt" ]; then
    expect_eq "$when: no file in the temp folder holds the password" \
      "$(grep -rlF -- "${secret:0:8}" "$temp_folder" 2>/dev/null)" ""
  else
    fail "$when: the input file is left in the temp folder ($temp_folder), to be looked into"
  fi
}

# The right password.
ui settext sql_password "$sa_password" >/dev/null
from=$(($(journal_length) + 1))
reconnect
records=$(journal_records sqlcmd "$from")
printf '%s\n' "$records" >"$ARTIFACTS/sqlcmd-sa.jsonl"
expect_eq "sa: both calls of the connect carry the password in SQLCMDPASSWORD alone" \
  "$(journal_field env <<<"$records")" \
  "\"SQLCMDPASSWORD\":\"$(json_text "$sa_password")\""$'\n'"\"SQLCMDPASSWORD\":\"$(json_text "$sa_password")\""
expect_eq "sa: the login is named on the command line, quoted" "$(journal_field args <<<"$records")" \
  "$(json_text "-x -I -f 65001 -C -S $computer -Q \"select @@ServiceName\" -U \"sa\"")
$(json_text "-x -I -f 65001 -C -S $computer -i \"$temp\\SQLInput.txt\" -U \"sa\"")"
texts=$(log_texts "$(ui log)")
expect_eq "sa: the server accepts it and names its default instance" \
  "$(grep -F 'Default Instance: ' <<<"$texts" | tail -n 1)" "Default Instance: MSSQLSERVER"
expect_eq "sa: the databases are read as sa" "$(ui get database_list)" "$databases"
check_secret_stays sa "$sa_password" "$from"

# A wrong password full of characters that a command line would change.
ui settext sql_password "$wrong_password" >/dev/null
from=$(($(journal_length) + 1))
reconnect
records=$(journal_records sqlcmd "$from")
printf '%s\n' "$records" >"$ARTIFACTS/sqlcmd-wrong.jsonl"
expect_eq "wrong: the password arrives unchanged, in SQLCMDPASSWORD alone" \
  "$(journal_field env <<<"$records" | sort -u)" "\"SQLCMDPASSWORD\":\"$(json_text "$wrong_password")\""
texts=$(log_texts "$(ui log)")
expect_line "wrong: the server refuses sa" "$texts" "Login failed for user 'sa'."
expect_eq "wrong: no default instance is found" "$(tail -n 1 <<<"$(grep -E '^Default (Instance: |instance not found)' <<<"$texts")")" \
  "Default instance not found"
expect_eq "wrong: no databases are listed" "$(ui get database_list || echo "(the list cannot be read)")" ""
check_secret_stays wrong "$wrong_password" "$from"

# Back on Windows authentication, with the password still typed in.
ui click windows_auth -- wait disabled sql_password >/dev/null
from=$(($(journal_length) + 1))
reconnect
records=$(journal_records sqlcmd "$from")
expect_eq "windows: the calls carry no password and name no login" \
  "$(journal_field env <<<"$records" | sort -u)|$(journal_field args <<<"$records" | grep -c -- ' -U ')" "|0"
expect_eq "windows: the databases are back" "$(ui get database_list)" "$databases"

# Blanks only: nothing runs.
ui click sql_auth -- wait enabled sql_password -- settext sql_password '   ' >/dev/null
from=$(($(journal_length) + 1))
before=$(log_count '^The SQLpassword is empty\. This is not supported\. The SQL commands will not be executed$')
reconnect
expect_eq "blanks: the connect sequence runs no sqlcmd" "$(journal_records sqlcmd "$from")" ""
# The refresh after the click on Reconnect asks for the server instance of
# the installation ID first, and says why once more.
expect_eq "blanks: both SQL steps of the sequence (and the refresh's lookup) say why" \
  "$(log_count '^The SQLpassword is empty\. This is not supported\. The SQL commands will not be executed$')" \
  $((before + 3))
expect_eq "blanks: the instance is still found and selected" "$(ui get sql_instance)" MSSQLSERVER
expect_eq "blanks: the database lists are emptied" "$(ui get database_list)|$(ui get installation_id items)" "|"
screenshot sql-authentication
e2e_end
