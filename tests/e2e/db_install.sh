#!/usr/bin/env bash
# "Install Cronus database" on the simulated machine. BC14's media carry a
# backup: the empty database is made, the backup copied into the server's
# data folder, restored with its files moved (data to the data folder, log
# to the log folder), switched to simple recovery, and the service accounts
# and the current user get access. NAV2009's media carry a data file alone:
# the name is freed, the file copied, renamed and attached. Quit deletes the
# copied backup.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin db_install
# shellcheck source=tests/e2e/db_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/db_lib.sh"
machine_reset || e2e_end
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
# Wine's folder dialog ignores the first selection of a session.
ui click choose_destination -- folder 'C:\Media' -- wait >/dev/null

# ------------------------------------------------------------ the backup
ui click choose_media_folder -- folder 'C:\Media\BC14' -- answer ok >/dev/null
ui wait >/dev/null
id=$(ui get installation_id)
backup="Demo Database BC (14-0).bak"
from=$(($(journal_length) + 1))
before=$(log_count '^Could not find servicelocation, aborting$')
ui click install_cronus >/dev/null
wait_log_count '^Could not find servicelocation, aborting$' "$before"
ui wait >/dev/null || fail "the command ends"
log=$(ui log)
printf '%s\n' "$log" >"$ARTIFACTS/log-bak.txt"
texts=$(log_texts "$log")
batches=$(sql_batches "$from")
printf '%s\n' "$batches" >"$ARTIFACTS/batches-bak.txt"
expect_in_order "the batches of the backup restore, in order" "$batches" \
  "DROP DATABASE [$id]" \
  "GRANT VIEW SERVER STATE TO [public]" \
  "create database [$id] on primary" \
  "Restore filelistonly from disk=N'$(json_text "$data_dir\\$backup")'" \
  "Restore database [$id]|from disk=N'$(json_text "$data_dir\\$backup")'|with move N'Demo Database BC (14-0)_Data' $(json_text "To N'$data_dir\\${id}_1.mdf',|move N'Demo Database BC (14-0)_Log' To N'$log_dir\\${id}_2.ldf',|replace")" \
  "ALTER DATABASE [$id]|SET RECOVERY SIMPLE|GO|DBCC SHRINKFILE(2, TRUNCATEONLY);" \
  "exec (N'CREATE SCHEMA [\$ndo\$navlistener] AUTHORIZATION ' + @login + N';')" \
  "SUSER_SNAME(SID_BINARY(N'S-1-5-20'))|declare @login nvarchar(300) = QUOTENAME(@account)|EXEC sp_addrolemember 'db_owner', @account" \
  "SUSER_SNAME(SID_BINARY(N'S-1-5-18'))|declare @login nvarchar(300) = QUOTENAME(@account)|EXEC sp_addrolemember 'db_owner', @account" \
  "SUSER_SNAME(SID_BINARY(N'S-1-5-20'))|declare @login nvarchar(300) = QUOTENAME(@account)|exec (N'Grant connect to ' + @login)" \
  "SUSER_SNAME(SID_BINARY(N'S-1-5-18'))|declare @login nvarchar(300) = QUOTENAME(@account)|exec (N'Grant connect to ' + @login)" \
  "EXEC master..sp_addsrvrolemember" \
  "select databaseversionno from [\$ndo\$dbproperty]" \
  "Insert into $(json_text '"User"') ([User Security ID],[User Name],[Full Name],[State],[Expiry Date],[Windows Security ID]" \
  "Select name from master.dbo.sysdatabases"
expect_line "the copy is logged" "$texts" "Copying file from C:\\Media\\BC14\\SQLDemoDatabase\\CommonAppData\\Microsoft\\Microsoft Dynamics NAV\\140\\Database\\$backup"
expect_regex "the backup's file list is logged" "$texts" "^LogicalFileList <Demo Database BC \\(14-0\\)_Data\\|.*_Log\\|.*\\|~>$"
expect_line "the service account is named by its security identifier, the machine gives its name" \
  "$(tr -d '\r' <<<"$log")" "declare @account sysname = SUSER_SNAME(SID_BINARY(N'S-1-5-20'))"
db=$(db_state "$id")
printf '%s\n' "$db" >"$ARTIFACTS/state-bak.txt"
expect_line "the database is on the server" "$db" "  database $id | ONLINE"
expect_line "its data file went to the data folder" "$db" "    file ROWS | Demo Database BC (14-0)_Data | $data_dir\\${id}_1.mdf"
expect_line "its log file went to the log folder" "$db" "    file LOG | Demo Database BC (14-0)_Log | $log_dir\\${id}_2.ldf"
expect_line "it runs in simple recovery" "$db" "    recovery SIMPLE"
expect_line "it is the demo database's version" "$db" "    version 140200"
expect_line "NETWORK SERVICE is a user" "$db" "    user NT AUTHORITY\\NETWORK SERVICE | NT AUTHORITY\\NETWORK SERVICE"
expect_regex "the current user got a user row with its SID" "$db" '^    row User \| .*\| Windows Security ID=S-1-5-21-[0-9-]+ \|'
expect_eq "no Windows login row: a Business Central database has no such table" \
  "$(grep -c '^    row Windows Login' <<<"$db")" 0
expect_ok "the files are on disk" test -f "$(c_file "$data_dir\\${id}_1.mdf")" -a -f "$(c_file "$log_dir\\${id}_2.ldf")"
expect_ok "the empty database's files are gone" test ! -e "$(c_file "$data_dir\\${id}_data.mdf")"
expect_ok "the copied backup is in the data folder" test -f "$(c_file "$data_dir\\$backup")"
expect_ok "the account tool is removed again" test ! -e "$WINEPREFIX/drive_c/ProgramData/PsGetSid.exe"
expect_line "the database is listed" "$(ui get database_list)" "$id"

# ------------------------------------------- the same name again: the question
from=$(($(journal_length) + 1))
box=$(ui click install_cronus -- answer no) || fail "the question comes when the database exists"
ui wait >/dev/null
printf '%s\n' "$box" >"$ARTIFACTS/box-overwrite.txt"
expect_eq "the question's caption names the command" "$(sed -n 1p <<<"$box")" "Install Cronus Database"
expect_contains "the question names the database it would overwrite" "$box" \
  "This will overwrite the current database $id."
expect_contains "and asks whether to go on" "$box" "Continue?"
batches=$(sql_batches "$from")
expect_eq "No sends no batch that names the database" "$(grep -cF "[$id]" <<<"$batches")" 0
expect_eq "No leaves the database as it was" "$(db_state "$id")" "$db"

# ------------------------------------------------------- a data file alone
ui click choose_media_folder -- folder 'C:\Media\NAV2009' -- answer ok >/dev/null
ui wait >/dev/null
id2=$(ui get installation_id)
from=$(($(journal_length) + 1))
before=$(log_count '^Could not find servicelocation, aborting$')
ui click install_cronus >/dev/null
wait_log_count '^Could not find servicelocation, aborting$' "$before"
ui wait >/dev/null || fail "the second command ends"
log=$(ui log)
printf '%s\n' "$log" >"$ARTIFACTS/log-mdf.txt"
texts=$(log_texts "$log")
batches=$(sql_batches "$from")
printf '%s\n' "$batches" >"$ARTIFACTS/batches-mdf.txt"
expect_in_order "the batches of the attach, in order" "$batches" \
  "DROP DATABASE [$id2]" \
  "use [master];|go|create database [$id2]|ON (FILENAME = N'$(json_text "$data_dir\\$id2.mdf")')|FOR ATTACH;|GO" \
  "ALTER DATABASE [$id2]|SET RECOVERY SIMPLE"
expect_eq "no empty database is made first" "$(grep -c "create database \[$id2\] on primary" <<<"$batches")" 0
expect_line "the rename is logged" "$texts" "rename $data_dir\\Demo Database NAV (6-0).mdf"
db=$(db_state "$id2")
printf '%s\n' "$db" >"$ARTIFACTS/state-mdf.txt"
expect_line "the attached database is on the server" "$db" "  database $id2 | ONLINE"
expect_line "with the renamed data file" "$db" "    file ROWS | ${id2}_Data | $data_dir\\$id2.mdf"
expect_line "in simple recovery" "$db" "    recovery SIMPLE"
expect_ok "the data file was renamed" test -f "$(c_file "$data_dir\\$id2.mdf")" -a ! -e "$(c_file "$data_dir\\Demo Database NAV (6-0).mdf")"

# ------------------------------------------- a data file whose name is taken
# A file of the new name lies in the data folder already: the copy keeps
# its name, nothing is attached, and that file stays as it was.
id3="${id2}_TAKEN"
taken="$data_dir\\$id3.mdf"
printf 'another database file\r\n' >"$(c_file "$taken")"
ui settext installation_id "$id3" -- wait >/dev/null
from=$(($(journal_length) + 1))
before=$(log_count '^Could not find servicelocation, aborting$')
ui click install_cronus >/dev/null
wait_log_count '^Could not find servicelocation, aborting$' "$before"
ui wait >/dev/null || fail "the third command ends"
texts=$(log_texts "$(ui log)")
batches=$(sql_batches "$from")
printf '%s\n' "$batches" >"$ARTIFACTS/batches-taken.txt"
expect_line "the taken name is logged" "$texts" "The file $taken exists already. Nothing is attached."
expect_eq "nothing is attached" "$(grep -c 'FOR ATTACH' <<<"$batches")" 0
expect_eq "the file of that name is unchanged" "$(cat "$(c_file "$taken")")" $'another database file\r'
expect_ok "the copy keeps its name" test -f "$(c_file "$data_dir\\Demo Database NAV (6-0).mdf")"
expect_eq "no database of that name" "$(db_state "$id3")" ""

# ------------------------------------------------------------------ Quit
pid=$FERRULE_PID
ui click quit >/dev/null
end_status "$pid" 60 >"$ARTIFACTS/exit-status"
FERRULE_PID=
expect_eq "the program ends with 0" "$(cat "$ARTIFACTS/exit-status")" 0
expect_ok "Quit deleted the copied backup" test ! -e "$(c_file "$data_dir\\$backup")"
expect_ok "the attached data file stays" test -f "$(c_file "$data_dir\\$id2.mdf")"
e2e_end
