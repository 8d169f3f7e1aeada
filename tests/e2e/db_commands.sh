#!/usr/bin/env bash
# "Restore database" with a backup split over two files, both chosen in the
# open-file dialog: the restore reads both, moves the files, and the current
# user becomes a product user (the User-table layout of version 80190). Then
# the Databases tab: "Add Windows user" once more only grants SUPER, "Delete
# all users" empties the user tables, "Set recovery to simple" switches
# CRONUS. Quit deletes both copies.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin db_commands
# shellcheck source=tests/e2e/db_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/db_lib.sh"
machine_reset || e2e_end
make_split_backup
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
login=$(ui env USERDOMAIN)\\$(ui env USERNAME)
login=${login^^}
id=RestoredNAV
ui settext installation_id "$id" >/dev/null

# ------------------------------------------------------- Restore database
from=$(($(journal_length) + 1))
before=$(log_count '^Could not find servicelocation, aborting$')
dialog=$(ui click restore_database -- openfile 'C:\Backups\nav-1.bak' 'C:\Backups\nav-2.bak')
expect_line "the open-file dialog asks for the files" "$dialog" "Select file to restore"
wait_log_count '^Could not find servicelocation, aborting$' "$before"
ui wait >/dev/null || fail "the restore ends"
log=$(ui log)
printf '%s\n' "$log" >"$ARTIFACTS/log-restore.txt"
texts=$(log_texts "$log")
batches=$(sql_batches "$from")
printf '%s\n' "$batches" >"$ARTIFACTS/batches-restore.txt"
expect_line "the chosen files are logged" "$texts" 'restorefile: C:\Backups\nav-1.bak|C:\Backups\nav-2.bak|'
expect_in_order "the batches of the restore, in order" "$batches" \
  "DROP DATABASE [$id]" \
  "create database [$id] on primary" \
  "Restore filelistonly from disk=N'$(json_text "$data_dir\\nav-1.bak")'" \
  "$(json_text "Restore database [$id]|from disk=N'$data_dir\\nav-1.bak'|,disk=N'$data_dir\\nav-2.bak'|with move N'NAV_Data' To N'$data_dir\\${id}_1.mdf',|move N'NAV_Log' To N'$log_dir\\${id}_2.ldf',|replace, stats = 5|")" \
  "ALTER DATABASE [$id]|SET RECOVERY SIMPLE" \
  "CREATE SCHEMA [\$ndo\$navlistener]" \
  "use [$id]|declare @account sysname = SUSER_SNAME(SID_BINARY(N'S-1-5-18'))|declare @login nvarchar(300) = QUOTENAME(@account)|EXEC sp_addrolemember 'db_owner', @account|go" \
  "use [$id]|GO|declare @account sysname = SUSER_SNAME(SID_BINARY(N'S-1-5-18'))|declare @login nvarchar(300) = QUOTENAME(@account)|exec (N'Grant connect to ' + @login)|GO" \
  "$(json_text "EXEC master..sp_addsrvrolemember N'$login','sysadmin'")" \
  "$(json_text "use [$id]|EXEC sp_grantdbaccess N'$login'")" \
  "select databaseversionno from [\$ndo\$dbproperty]" \
  "Select [Windows Security ID] from [$id].[dbo].[User] where [Windows Security ID]='S-1-5-" \
  "$(json_text "Insert into \"User\" ([User Security ID],[User Name],[Full Name],[State],[Expiry Date],[Windows Security ID],[Change Password],[License Type],[Authentication Email],[Contact Email])")" \
  "Select name from master.dbo.sysdatabases"
db=$(db_state "$id")
printf '%s\n' "$db" >"$ARTIFACTS/state-restore.txt"
expect_line "the database is on the server" "$db" "  database $id | ONLINE"
expect_line "its data file in the data folder" "$db" "    file ROWS | NAV_Data | $data_dir\\${id}_1.mdf"
expect_line "its log file in the log folder" "$db" "    file LOG | NAV_Log | $log_dir\\${id}_2.ldf"
expect_line "it runs in simple recovery" "$db" "    recovery SIMPLE"
expect_regex "the current user is a product user" "$db" \
  "^    row User \\| User Security ID=[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12} \\| User Name=${login//\\/\\\\} \\|.*Windows Security ID=S-1-5-21-"
expect_regex "with SUPER for every company" "$db" \
  "^    row Access Control \\| .* \\| Role ID=SUPER \\| Company Name= \\| Scope=0 \\| App ID=00000000-0000-0000-0000-000000000000$"
expect_eq "one user row, one access row, one property row" \
  "$(grep -c '^    row User |' <<<"$db") $(grep -c '^    row Access Control |' <<<"$db") $(grep -c '^    row User Property |' <<<"$db")" "1 1 1"
expect_line "the database is listed" "$(ui get database_list)" "$id"

# ------------------------------------------------- Add Windows user again
ui tab databases -- select database_list "$id" -- wait enabled add_windows_user >/dev/null
before=$(log_count '^User already exists, only granting Super role$')
from=$(($(journal_length) + 1))
ui click add_windows_user >/dev/null
wait_log_count '^User already exists, only granting Super role$' "$before"
expect_line "the button names the current account" "$(ui get add_windows_user)" "Add Windows user ${login/\\/ \\} to database"
batches=$(sql_batches "$from")
printf '%s\n' "$batches" >"$ARTIFACTS/batches-adduser.txt"
expect_eq "no user row is inserted" "$(grep -c 'Insert into' <<<"$batches")" 0
db=$(db_state "$id")
expect_eq "still one user row and one access row" \
  "$(grep -c '^    row User |' <<<"$db") $(grep -c '^    row Access Control |' <<<"$db")" "1 1"
results='^(Done|Failed|Not checked): '
ui wait >/dev/null
result=$(log_texts "$(ui log)" | grep -E "$results" | tail -n 1)
expect_regex "the result: a system administrator with a user row" "$result" \
  "^Done: login ${login//\\/\\\\} is a system administrator of [^;]+; table User of database $id holds ${login//\\/\\\\} \\(S-1-5-21-[0-9-]+\\)$"

# ------------------------------------------------------- Delete all users
before=$(log_count '^Version in database:80190$')
from=$(($(journal_length) + 1))
ui click delete_all_users >/dev/null
wait_log_count '^Version in database:80190$' "$((before + 1))"
batches=$(sql_batches "$from")
printf '%s\n' "$batches" >"$ARTIFACTS/batches-deleteusers.txt"
expect_in_order "the version is read, then the user tables emptied" "$batches" \
  "USE [$id]|select databaseversionno from [\$ndo\$dbproperty]|go" \
  "use [$id]|go|Delete from [dbo].[User]|delete from [dbo].[Access Control]|delete from [dbo].[User Property]|delete from [dbo].[Page Data Personalization]|delete from [dbo].[User Default Style Sheet]|delete from [dbo].[User Metadata]|delete from [dbo].[User Personalization]|go"
db=$(db_state "$id")
printf '%s\n' "$db" >"$ARTIFACTS/state-deleteusers.txt"
expect_line "the database stays on the server" "$db" "  database $id | ONLINE"
expect_line "its data file stays" "$db" "    file ROWS | NAV_Data | $data_dir\\${id}_1.mdf"
expect_eq "no product user rows are left" \
  "$(grep -cE '^    row (User|Access Control|User Property|Windows Login|Windows Access Control) \|' <<<"$db")" 0
ui wait >/dev/null
expect_eq "the result: no user left" "$(log_texts "$(ui log)" | grep -E "$results" | tail -n 1)" \
  "Done: table User of database $id holds no user"

# -------------------------------------------------- Set recovery to simple
cronus=$(db_state CRONUS)
expect_line "CRONUS is on the server" "$cronus" "  database CRONUS | ONLINE"
expect_eq "CRONUS starts in full recovery" "$(grep -c '^    recovery ' <<<"$cronus")" 0
from=$(($(journal_length) + 1))
ui select database_list CRONUS -- wait enabled recovery_simple -- click recovery_simple -- wait 'Alter recoverymodel to simple and shrink logfile' >/dev/null
ui get installation_id >/dev/null
# The server is asked first, the database's recovery read back after.
expect_eq "the recovery batch is sent for CRONUS" "$(sql_batches "$from" | grep -v -e '^select @@ServiceName$' -e '^select d.state_desc')" \
  "USE [CRONUS];|GO|ALTER DATABASE [CRONUS]|SET RECOVERY SIMPLE|GO|DBCC SHRINKFILE(2, TRUNCATEONLY);|GO|"
expect_line "CRONUS runs in simple recovery" "$(db_state CRONUS)" "    recovery SIMPLE"
screenshot databases-tab
ui tab install >/dev/null

# ------------------------------------------------------------------ Quit
pid=$FERRULE_PID
ui click quit >/dev/null
end_status "$pid" 60 >"$ARTIFACTS/exit-status"
FERRULE_PID=
expect_ok "Quit deleted both copies" test ! -e "$(c_file "$data_dir\\nav-1.bak")" -a ! -e "$(c_file "$data_dir\\nav-2.bak")"
expect_ok "the chosen backups stay" test -f "$backups/nav-1.bak" -a -f "$backups/nav-2.bak"
e2e_end
