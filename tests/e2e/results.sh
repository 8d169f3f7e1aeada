#!/usr/bin/env bash
# The result line each command ends with, where the machine refuses: the
# selected SQL Server stopped after start-up (one line, one box, no batch),
# a restore the played SQL Server refuses (only one part of a split backup
# chosen), a machine without IIS for "Copy Web Client", and a server
# instance that does not start because its SQL Server does not hold its
# database ("Copy MiddleTier"), and media removed after they were chosen
# ("Install from DVD"). Each shows "Failed: " with the reason for that
# step.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin results
# shellcheck source=tests/e2e/db_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/db_lib.sh"
inetstp='HKLM\SOFTWARE\Microsoft\InetStp'
# The machine gets its IIS back whatever happens below.
restore_iis() {
  "$WINE" reg add "$inetstp" /v InstallPath /t REG_SZ /d 'C:\Windows\System32\inetsrv' /f >/dev/null 2>&1
  "$WINE" reg add "$inetstp" /v PathWWWRoot /t REG_EXPAND_SZ /d '%SystemDrive%\inetpub\wwwroot' /f >/dev/null 2>&1
  "$WINE" reg add "$inetstp" /v MajorVersion /t REG_DWORD /d 10 /f >/dev/null 2>&1
}
# ... and loses the service and folder of the instance that does not start.
remove_noserver() {
  machine_service 'MSSQL$SQLEXPRESS' STOPPED
  "$WINE" sc stop 'MicrosoftDynamicsNAVServer$NoDbNAV' >/dev/null 2>&1
  "$WINE" sc delete 'MicrosoftDynamicsNAVServer$NoDbNAV' >/dev/null 2>&1
  [ -n "${noserver_folder:-}" ] && rm -rf "$noserver_folder"
}
trap 's=$?; restore_iis; remove_noserver; rm -rf "$backups" "$WINEPREFIX/drive_c/MediaGone"; (exit $s); e2e_cleanup' EXIT
machine_reset || e2e_end
make_split_backup
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
computer=$(ui env COMPUTERNAME)
# Wine's folder dialog ignores the first selection of a session.
ui click choose_destination -- folder 'C:\Media' -- wait >/dev/null
ui click choose_media_folder -- folder 'C:\Media\BC14' -- answer ok >/dev/null
ui wait >/dev/null
id=RefusedNAV
ui settext installation_id "$id" >/dev/null

# ------------------------------------------- the selected SQL Server stopped
machine_service MSSQLSERVER STOPPED
from=$(($(journal_length) + 1))
lines=$(log_count '')
box=$(ui click install_cronus -- answer ok) || fail "SQL stopped: a box comes"
ui --timeout 60 wait >/dev/null
printf '%s\n' "$box" >"$ARTIFACTS/box-sql-stopped.txt"
texts=$(log_texts "$(ui log)" | tail -n +"$((lines + 1))")
printf '%s\n' "$texts" >"$ARTIFACTS/log-sql-stopped.txt"
expect_contains "SQL stopped: the box names the server" "$box" "SQL Server $computer does not answer: "
expect_contains "SQL stopped: ... with sqlcmd's own error" "$box" "Sqlcmd: Error:"
expect_eq "SQL stopped: the log says it once" "$(grep -c "^SQL Server $computer does not answer: Sqlcmd: Error:" <<<"$texts")" 1
expect_line "SQL stopped: the result line" "$texts" "Failed: SQL Server $computer does not answer"
batches=$(sql_batches "$from")
printf '%s\n' "$batches" >"$ARTIFACTS/batches-sql-stopped.txt"
expect_eq "SQL stopped: no batch of the command is sent" \
  "$(grep -ciE 'create database|restore|drop database|sp_addrolemember' <<<"$batches")" 0
expect_eq "SQL stopped: no backup filelist box" "$(grep -c 'Could not read filelist' <<<"$texts$box")" 0
machine_service MSSQLSERVER RUNNING

# ------------------------------------------- a restore the server refuses
lines=$(log_count '')
ui click restore_database -- openfile 'C:\Backups\nav-1.bak' >/dev/null
ui --timeout 120 wait >/dev/null || fail "refused restore: the command ends"
texts=$(log_texts "$(ui log)" | tail -n +"$((lines + 1))")
printf '%s\n' "$texts" >"$ARTIFACTS/log-refused-restore.txt"
expect_regex "refused restore: the server's refusal is in the log" "$texts" "media set has 2 media families"
expect_regex "refused restore: the result line names what is missing" "$texts" \
  "^Failed: database $id on $computer holds the files .*, not .*\\\\${id}_1\\.mdf: the restore left nothing$"

# ------------------------------------------- no IIS for the web client
"$WINE" reg delete "$inetstp" /f >/dev/null 2>&1 || fail "no IIS: the InetStp key is removed"
lines=$(log_count '')
ui click copy_webclient >/dev/null
ui --timeout 300 wait >/dev/null || fail "no IIS: the command ends"
texts=$(log_texts "$(ui log)" | tail -n +"$((lines + 1))")
printf '%s\n' "$texts" >"$ARTIFACTS/log-no-iis.txt"
expect_line "no IIS: appcmd is not found" "$texts" "Could not find APPCMD.exe"
expect_regex "no IIS: the result line says IIS is missing" "$texts" "^Failed: IIS is not installed "
restore_iis

# ------------------------------------- the product's server does not start
# Copy MiddleTier against a named instance of this machine that does not
# hold the database: the played server reads its CustomSettings.config and
# stops again at once, as the real one does.
noserver=NoDbNAV
machine_service 'MSSQL$SQLEXPRESS' RUNNING
# The typed server's databases are listed before the ID is typed: keys that
# come while the list is read wait for the refresh, which sets the field anew.
ui select sql_instance '<select manually>' -- prompt "$computer\\SQLEXPRESS" -- wait >/dev/null
ui settext installation_id "$noserver" -- wait >/dev/null
results='^(Done|Failed|Not checked): '
before=$(log_count "$results")
lines=$(log_count '')
install_to=$(ui get install_folder)
noserver_folder=$("$WINE" winepath -u "${install_to%\\}\\$noserver" 2>/dev/null | tr -d '\r')
rm -f "$WINEPREFIX/drive_c/ferrule-sim/server-start.log"
ui click copy_middletier >/dev/null || fail "no server: Copy MiddleTier is pressed"
wait_log_beyond "$results" "$before"
ui --timeout 120 wait >/dev/null || fail "no server: the command ends"
texts=$(log_texts "$(ui log)" | tail -n +"$((lines + 1))")
printf '%s\n' "$texts" >"$ARTIFACTS/log-no-server.txt"
started=$(tr -d '\r' <"$WINEPREFIX/drive_c/ferrule-sim/server-start.log" 2>/dev/null)
printf '%s\n' "$started" >"$ARTIFACTS/server-start.txt"
expect_contains "no server: the played server stopped for want of its database" "$started" \
  "SQL Server $computer\\SQLEXPRESS holds no online database $noserver"
expect_line "no server: the result line says the service does not run" "$(grep -E "$results" <<<"$texts")" \
  "Failed: service MicrosoftDynamicsNAVServer\$$noserver is stopped, not running"
# The machine's SQLEXPRESS is stopped again, as the scenarios after this one expect.
machine_service 'MSSQL$SQLEXPRESS' STOPPED

# ------------------------------------- the media folder gone after it was chosen
# A copy of the BC14 media is chosen and then removed: "Install from DVD"
# says so once and stops no service and runs no setup.
gone="$WINEPREFIX/drive_c/MediaGone"
rm -rf "$gone"
mkdir -p "$gone"
cp -R "$WINEPREFIX/drive_c/Media/BC14" "$gone/BC14"
ui click choose_media_folder -- folder 'C:\MediaGone\BC14' -- answer ok >/dev/null
ui wait >/dev/null
expect_line "media gone: the copy is read" "$(log_texts "$(ui log)")" 'C:\MediaGone\BC14'
rm -rf "$gone"
from=$(($(journal_length) + 1))
lines=$(log_count '')
box=$(ui click install_from_dvd -- answer ok) || fail "media gone: a box comes"
ui --timeout 60 wait >/dev/null
texts=$(log_texts "$(ui log)" | tail -n +"$((lines + 1))")
printf '%s\n' "$texts" >"$ARTIFACTS/log-media-gone.txt"
expect_contains "media gone: the box names the folder" "$box" 'The installation media folder C:\MediaGone\BC14\ is not there'
expect_eq "media gone: the log says it once" \
  "$(grep -c '^The installation media folder C:\\MediaGone\\BC14\\ is not there$' <<<"$texts")" 1
expect_line "media gone: the result line" "$texts" 'Failed: the installation media folder C:\MediaGone\BC14\ is not there'
expect_eq "media gone: no tool runs (no service stopped, no setup)" \
  "$(tail -n +"$from" "$JOURNAL" 2>/dev/null | grep -cE '"tool":"(powershell|setup)"')" 0
e2e_end
