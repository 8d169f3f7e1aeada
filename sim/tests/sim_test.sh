#!/usr/bin/env bash
# Checks of the simulated machine under Wine: what the played sqlcmd answers,
# what it journals, when it connects, the product's tables it keeps and the
# queries it reads, its releases and where each lives, a sysadmin through a
# Windows group, and the services behind it; the played PowerShell's
# certificate, what each Windows release's PowerShell has, disk images, module
# scripts, licence cmdlets and data import; the copies and shortcuts of the
# wscript in front of Wine's; the played appcmd and web server cmdlets; the
# media's setup.exe.
#
#   sim/tests/sim_test.sh install|sqlcmd_output|sqlcmd_journal|sqlcmd_connect|sqlcmd_tables|sqlcmd_queries|
#                         sqlcmd_codepages|sqlcmd_profile|sqlcmd_releases|sqlcmd_sysadmin|
#                         services|powershell_certificate|powershell_release|powershell_diskimage|powershell_unread|
#                         powershell_module|powershell_licence|powershell_navdata|wscript_copy|wscript_shortcut|
#                         appcmd|setup_input
#
# ctest runs it in the Wine session of the end-to-end tests (FERRULE_BUILD_DIR
# names the windows build directory, whose e2e-session.env names the prefix).
# By hand: export WINEPREFIX and FERRULE_BUILD_DIR, with a wineserver -p
# running for the prefix, and run "install" first.
#
# Every case works on its own copy of the initial state and its own journal
# under FERRULE_BUILD_DIR/e2e-artifacts/sim_CASE/.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sim=$(cd "$here/.." && pwd)
: "${FERRULE_BUILD_DIR:?FERRULE_BUILD_DIR names the windows build directory}"
envfile=${FERRULE_E2E_ENV:-$FERRULE_BUILD_DIR/e2e-session.env}
if [ -f "$envfile" ]; then
  # shellcheck disable=SC1090
  . "$envfile"
fi
: "${WINEPREFIX:?no Wine session: run through ctest, or export WINEPREFIX}"
# shellcheck source=sim/machine-lib.sh
. "$sim/machine-lib.sh"

case_name=${1:?usage: sim_test.sh CASE}
ART="$FERRULE_BUILD_DIR/e2e-artifacts/sim_$case_name"
rm -rf "$ART"
mkdir -p "$ART"
FAILURES=0

machine_begin "$WINEPREFIX"

# ------------------------------------------------------------------ checks

pass() { echo "ok - $1"; }

fail() {
  FAILURES=$((FAILURES + 1))
  echo "FAIL - $1"
  shift
  printf '       %s\n' "$@"
}

expect_eq() {  # DESCRIPTION ACTUAL EXPECTED
  if [ "$2" == "$3" ]; then
    pass "$1"
  else
    fail "$1" "expected:" "$(printf '%s\n' "$3" | cat -A)" "actual:" "$(printf '%s\n' "$2" | cat -A)"
  fi
}

expect_contains() {  # DESCRIPTION TEXT PART
  if [[ "$2" == *"$3"* ]]; then pass "$1"; else fail "$1" "missing: $3" "in: $2"; fi
}

expect_absent() {  # DESCRIPTION TEXT PART
  if [[ "$2" != *"$3"* ]]; then pass "$1"; else fail "$1" "unwanted: $3"; fi
}

expect_ne() {  # DESCRIPTION ACTUAL UNWANTED
  if [ "$2" != "$3" ]; then pass "$1"; else fail "$1" "unwanted: $3"; fi
}

expect_ok() {  # DESCRIPTION COMMAND...: the command succeeds
  local description=$1
  shift
  if "$@" >/dev/null 2>&1; then pass "$description"; else fail "$description" "failed: $*"; fi
}

finish() {
  if [ "$FAILURES" -gt 0 ]; then
    echo "sim_$case_name: $FAILURES check(s) failed; artifacts in $ART"
    exit 1
  fi
  echo "sim_$case_name: all checks passed"
  exit 0
}

# ------------------------------------------------------------------ machine

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

computer=$("$WINE" cmd /c 'echo %COMPUTERNAME%' 2>/dev/null | tr -d '\r\n')
login=$(windows_login)
acp=$("$WINE" reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP 2>/dev/null |
  tr -d '\r' | awk '$1 == "ACP" { print $3 }')
oemcp=$("$WINE" reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v OEMCP 2>/dev/null |
  tr -d '\r' | awk '$1 == "OEMCP" { print $3 }')
oemcp=${oemcp:-437}
initial_state="$WINEPREFIX/drive_c/ferrule-sim/sqlstate.initial.txt"

# This case's own state and journal, so that cases do not meet.
use_fresh_state() {
  cp "$initial_state" "$ART/sqlstate.txt"
  export FERRULE_SIM_STATE FERRULE_JOURNAL
  FERRULE_SIM_STATE=$(windows_path "$ART/sqlstate.txt")
  FERRULE_JOURNAL=$(windows_path "$ART/journal.jsonl")
  rm -f "$ART/journal.jsonl"
}

# Runs sqlcmd as the program does (found on the search path, working folder
# ART). Sets OUT (lines without their CR), RC, CRLF (every line ended with
# CR LF) and ERR (standard error without the stub's own notes).
run_sqlcmd() {
  local raw
  raw=$(cd "$ART" && "$WINE" sqlcmd "$@" 2>"$ART/.stderr"; echo "rc=$?")
  ERR=$(tr -d '\r' <"$ART/.stderr" | grep -v '^toolstub: ')
  cat "$ART/.stderr" >>"$ART/stderr.txt"
  RC=${raw##*rc=}
  raw=${raw%rc=*}
  CRLF=yes
  if [ -n "$raw" ] &&
     [ "$(printf '%s' "$raw" | grep -c '')" != "$(printf '%s' "$raw" | grep -c $'\r$')" ]; then
    CRLF=no
  fi
  OUT=${raw//$'\r'/}
  OUT=${OUT%$'\n'}
  printf '$ sqlcmd %s\n%s\n-> %s\n\n' "$*" "$OUT" "$RC" >>"$ART/sqlcmd.log"
}

# The input file as the program writes it: one line a piece, CR LF, in the
# ANSI code page.
write_input() {  # FILE LINE...
  local file=$1
  shift
  printf '%s\r\n' "$@" | iconv -f UTF-8 -t "CP${acp:-1252}" >"$file"
}

# The same in another encoding: CP437, UTF-8, UTF-8 with a byte order mark
# (UTF-8-BOM), UTF-16LE with one (UTF-16LE-BOM).
write_input_in() {  # ENCODING FILE LINE...
  local encoding=$1 file=$2
  shift 2
  case $encoding in
    UTF-8-BOM) { printf '\xEF\xBB\xBF'; printf '%s\r\n' "$@"; } >"$file" ;;
    UTF-16LE-BOM) { printf '\xFF\xFE'; printf '%s\r\n' "$@" | iconv -f UTF-8 -t UTF-16LE; } >"$file" ;;
    *) printf '%s\r\n' "$@" | iconv -f UTF-8 -t "$encoding" >"$file" ;;
  esac
}

# The text in a code page, as the bytes a tool writes.
in_cp() { printf '%s' "$2" | iconv -f UTF-8 -t "CP$1"; }

pad() { printf "%-$2s" "$1"; }
dashes() { printf -- '-%.0s' $(seq "$1"); }

database_list_batch="Select name from master.dbo.sysdatabases where HAS_DBACCESS(name)=1 and name not in('master','tempdb','model','msdb') order by name;"
sysadmin_batch="Select p.name As [Name] ,r.type_desc,r.is_disabled,r.create_date , r.modify_date,r.default_database_name FROM sys.server_principals r INNER JOIN sys.server_role_members m ON r.principal_id = m.role_principal_id INNER JOIN sys.server_principals p ON p.principal_id = m.member_principal_id WHERE r.type = 'R' And r.name = N'sysadmin'"
default_paths_pieces=(
  "If EXISTS(Select 1 FROM [master].[sys].[databases] WHERE [name] = 'zzTempDBForDefaultPath')"
  "BEGIN" "DROP DATABASE zzTempDBForDefaultPath" "End;"
  "CREATE DATABASE zzTempDBForDefaultPath;"
  "Declare @Default_Data_Path VARCHAR(512),@Default_Log_Path VARCHAR(512);"
  "Select @Default_Data_Path =  "
  "(   Select Left(physical_name,Len(physical_name)-CHARINDEX('\\',REVERSE(physical_name))+1)"
  "FROM sys.master_files mf " "INNER JOIN sys.[databases] d " "ON mf.[database_id] = d.[database_id]   "
  "WHERE d.[name] = 'zzTempDBForDefaultPath' And type = 0); "
  "Select @Default_Log_Path =    "
  "(   Select Left(physical_name,Len(physical_name)-CHARINDEX('\\',REVERSE(physical_name))+1)   "
  "FROM sys.master_files mf  " "INNER JOIN sys.[databases] d   " "ON mf.[database_id] = d.[database_id]   "
  "WHERE d.[name] = 'zzTempDBForDefaultPath' And type = 1); "
  "IF EXISTS(Select 1 FROM [master].[sys].[databases] WHERE [name] = 'zzTempDBForDefaultPath')   "
  "BEGIN" "DROP DATABASE zzTempDBForDefaultPath" "End; "
  "PRINT    @Default_Data_Path;" "PRINT    @Default_Log_Path;" "")
sqlpath_pieces=(
  "Declare @SmoRoot nvarchar(512)"
  "exec master.dbo.xp_instance_regread N'HKEY_LOCAL_MACHINE', N'SOFTWARE\\Microsoft\\MSSQLServer\\Setup', N'SQLPath',  @SmoRoot OUTPUT"
  "print @Smoroot" "")
connection_failed="Sqlcmd: Error: Microsoft ODBC Driver 17 for SQL Server : Login timeout expired."

# ------------------------------------------------------------------- cases

case_install() {
  if bash "$sim/install-machine.sh" "$WINEPREFIX" "$FERRULE_BUILD_DIR" >"$ART/install.log" 2>&1; then
    pass "install-machine.sh installs the machine"
  else
    fail "install-machine.sh installs the machine" "$(cat "$ART/install.log")"
  fi
  expect_eq "the installed state names the prefix's Windows account" \
    "$(grep -cxF "  login windows | $login" "$initial_state")" 3
}

# The output shape the program's table parser reads, for each batch it sends.
case_sqlcmd_output() {
  use_fresh_state
  local name_header=$(pad "" 128) line128=$(dashes 128)

  run_sqlcmd -I -S "$computer" -Q "select @@ServiceName"
  expect_eq "select @@ServiceName: a nameless sysname column, one row" "$OUT" \
    "$name_header"$'\n'"$line128"$'\n'"$(pad MSSQLSERVER 128)"$'\n\n'"(1 rows affected)"
  expect_eq "lines end with CR LF" "$CRLF" yes

  write_input "$ART/SQLInput.txt" "$database_list_batch" go ""
  run_sqlcmd -I -S "$computer" -i "$(windows_path "$ART/SQLInput.txt")"
  expect_eq "database list: user databases the login may access, by name; offline ones left out" "$OUT" \
    "$(pad name 128)"$'\n'"$line128"$'\n'"$(pad CRONUS 128)"$'\n'"$(pad "Demo Database NAV (11-0)" 128)"$'\n\n'"(2 rows affected)"

  # Names are padded by characters, so that a name with letters outside
  # ASCII keeps the columns where the separator line puts them; the order is
  # the server's, without regard to case (Café before CRONUS).
  sed -i 's/^  database CRONUS | ONLINE$/  database CRONUS | ONLINE\n  database Café Ölmühle | ONLINE/' "$ART/sqlstate.txt"
  run_sqlcmd -f 65001 -I -S "$computer" -i "$(windows_path "$ART/SQLInput.txt")"
  expect_eq "a name outside ASCII: with -f 65001 UTF-8, padded to 128 characters, ordered without regard to case" \
    "$(sed -n 3,4p <<<"$OUT")" "Café Ölmühle$(pad "" 116)"$'\n'"$(pad CRONUS 128)"

  write_input "$ART/SQLInput.txt" "$sysadmin_batch" go ""
  run_sqlcmd -I -S "$computer" -i "$(windows_path "$ART/SQLInput.txt")"
  local role=" $(pad SERVER_ROLE 60)           0 2003-04-08 09:10:42.287 2003-04-08 09:10:42.287 $(pad NULL 128)"
  local expected="$(pad Name 128) $(pad type_desc 60) is_disabled $(pad create_date 23) $(pad modify_date 23) $(pad default_database_name 128)"
  expected+=$'\n'"$line128 $(dashes 60) $(dashes 11) $(dashes 23) $(dashes 23) $line128"
  local member
  for member in sa 'NT SERVICE\SQLWriter' 'NT SERVICE\Winmgmt' 'NT Service\MSSQLSERVER' "$login" 'NT SERVICE\SQLSERVERAGENT'; do
    expected+=$'\n'"$(pad "$member" 128)$role"
  done
  expected+=$'\n\n'"(6 rows affected)"
  expect_eq "sysadmin list: six columns in sqlcmd's widths, one row a member" "$OUT" "$expected"

  # A leftover of an interrupted run is dropped; nothing of it stays.
  sed -i 's/^  database CRONUS | ONLINE$/  database zzTempDBForDefaultPath | ONLINE\n  database CRONUS | ONLINE/' "$ART/sqlstate.txt"
  write_input "$ART/SQLInput.txt" "${default_paths_pieces[@]}"
  run_sqlcmd -I -S "$computer" -i "$(windows_path "$ART/SQLInput.txt")"
  expect_eq "default paths: data folder, then log folder, as PRINT lines" "$OUT" \
    'C:\Program Files\Microsoft SQL Server\MSSQL15.MSSQLSERVER\MSSQL\DATA\'$'\n''C:\SQLLogs\MSSQLSERVER\'
  expect_absent "default paths: the temporary database is gone from the state" \
    "$(cat "$ART/sqlstate.txt")" zzTempDBForDefaultPath
  expect_contains "default paths: the other databases stay" "$(cat "$ART/sqlstate.txt")" \
    "database Demo Database NAV (11-0) | ONLINE"

  write_input "$ART/SQLInput.txt" "${sqlpath_pieces[@]}"
  run_sqlcmd -I -S "$computer" -i "$(windows_path "$ART/SQLInput.txt")"
  expect_eq "SQLPath: the instance's root folder" "$OUT" \
    'C:\Program Files\Microsoft SQL Server\MSSQL15.MSSQLSERVER\MSSQL'

  # The server reads what a batch says, not how it is spaced, capitalised
  # or quoted: comments, brackets, N'' literals and semicolons change nothing.
  write_input "$ART/SQLInput.txt" "$database_list_batch" go ""
  run_sqlcmd -I -S "$computer" -i "$(windows_path "$ART/SQLInput.txt")"
  local listed=$OUT
  write_input "$ART/SQLInput.txt" "-- the databases /* of this login */" \
    "SELECT [name] FROM [master].[dbo].[sysdatabases]" \
    "  WHERE Has_DbAccess([name]) = 1 AND [name] NOT IN (N'master', N'tempdb', N'model', N'msdb')" \
    "  ORDER BY [name];" go ""
  run_sqlcmd -I -S "$computer" -i "$(windows_path "$ART/SQLInput.txt")"
  expect_eq "the database list written otherwise gets the same answer" "$OUT" "$listed"
  run_sqlcmd -I -S "$computer" -Q "use \"master\"; SELECT @@SERVICENAME;"
  expect_eq "with -I a double-quoted name is a name" "$(sed -n 3p <<<"$OUT")" "$(pad MSSQLSERVER 128)"

  # What the server cannot parse, and what no rule reads, is answered with
  # the parser's messages; without -b sqlcmd goes on and exits with 0.
  local head="Level 15, State 1, Server $computer"
  local -a batches=(
    "dbcc checkdb"
    "select 'abc"
    "drop database [Demo]]"
    "select @@ServiceName)"
    "use [master]"$'\n'"select @@ServiceName from"
    "sp_addextendedproc 'xp_a', 'a.dll"
  )
  local -a answers=(
    "Msg 102, $head, Line 1"$'\n'"Incorrect syntax near 'checkdb'."
    "Msg 105, $head, Line 1"$'\n'"Unclosed quotation mark after the character string 'abc'."$'\n'"Msg 102, $head, Line 1"$'\n'"Incorrect syntax near 'abc'."
    "Msg 105, $head, Line 1"$'\n'"Unclosed quotation mark after the character string 'Demo]]'."$'\n'"Msg 102, $head, Line 1"$'\n'"Incorrect syntax near 'Demo]]'."
    "Msg 102, $head, Line 1"$'\n'"Incorrect syntax near ')'."
    "Msg 156, $head, Line 2"$'\n'"Incorrect syntax near the keyword 'from'."
    "Msg 105, $head, Line 1"$'\n'"Unclosed quotation mark after the character string 'a.dll'."$'\n'"Msg 102, $head, Line 1"$'\n'"Incorrect syntax near 'a.dll'."
  )
  local i
  for i in "${!batches[@]}"; do
    run_sqlcmd -I -S "$computer" -Q "${batches[$i]}"
    expect_eq "unreadable batch $((i + 1)): the parser's messages, exit code 0" "$OUT|$RC" "${answers[$i]}|0"
  done
  run_sqlcmd -S "$computer" -Q "use \"master\""
  expect_eq "without -I a double-quoted text is a string, not a name" "$OUT|$RC" \
    "Msg 102, $head, Line 1"$'\n'"Incorrect syntax near 'master'.|0"

  # -b: the first batch with an error ends the run with exit code 1.
  write_input "$ART/SQLInput.txt" "dbcc checkdb" go "select @@ServiceName" go ""
  run_sqlcmd -I -S "$computer" -i "$(windows_path "$ART/SQLInput.txt")"
  expect_eq "without -b the next batch runs and the exit code is 0" \
    "$(sed -n 1p <<<"$OUT")|$(sed -n 5p <<<"$OUT")|$RC" "Msg 102, $head, Line 1|$(pad MSSQLSERVER 128)|0"
  run_sqlcmd -b -I -S "$computer" -i "$(windows_path "$ART/SQLInput.txt")"
  expect_eq "with -b sqlcmd stops there and exits with 1" "$OUT|$RC" \
    "Msg 102, $head, Line 1"$'\n'"Incorrect syntax near 'checkdb'.|1"
}

json() {  # a JSON string literal of TEXT (quotes, backslashes, CR, LF, tab)
  local s=$1
  s=${s//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//$'\r'/\\r}
  s=${s//$'\n'/\\n}
  s=${s//$'\t'/\\t}
  printf '"%s"' "$s"
}

# One journal line a call: the raw arguments, the folder, the secret only in
# env, and the input file's text as sqlcmd decodes it (a file without a byte
# order mark in the console's code page, the OEM code page here).
case_sqlcmd_journal() {
  use_fresh_state
  local input="$ART/SQLInput.txt" input_win
  input_win=$(windows_path "$input")
  write_input_in "CP$oemcp" "$input" "use [Café \"Ölmühle\"]" $'\tgo\x01' "$database_list_batch" go ""

  SQLCMDPASSWORD='Sim-Sa#2019' run_sqlcmd -I -S "$computer" -i "$input_win" -U sa
  local args="-I -S $computer -i $input_win -U sa"
  [[ "$input_win" == *' '* ]] && args="-I -S $computer -i \"$input_win\" -U sa"
  local text=$'use [Café "Ölmühle"]\r\n\tgo\x01\r\n'"$database_list_batch"$'\r\ngo\r\n\r\n'
  local json_text
  json_text=$(json "$text")
  json_text=${json_text//$'\x01'/\\u0001}
  expect_eq "journal: one line for the call, secret in env only" "$(cat "$ART/journal.jsonl")" \
    "{\"tool\":\"sqlcmd\",\"args\":$(json "$args"),\"cwd\":$(json "$(windows_path "$ART")"),\"env\":{\"SQLCMDPASSWORD\":\"Sim-Sa#2019\"},\"input\":$json_text}"

  rm -f "$ART/journal.jsonl"
  run_sqlcmd -I -S "$computer" -Q "select @@ServiceName"
  expect_eq "journal: a -Q call without secrets has an empty env and input" "$(cat "$ART/journal.jsonl")" \
    "{\"tool\":\"sqlcmd\",\"args\":$(json "-I -S $computer -Q \"select @@ServiceName\""),\"cwd\":$(json "$(windows_path "$ART")"),\"env\":{},\"input\":\"\"}"

  # Every batch no rule reads is listed in its call's record, after the
  # fields every record has.
  rm -f "$ART/journal.jsonl"
  write_input "$input" "dbcc checkdb" go "select @@ServiceName" go "select 'abc" go ""
  run_sqlcmd -I -S "$computer" -i "$input_win"
  args="-I -S $computer -i $input_win"
  [[ "$input_win" == *' '* ]] && args="-I -S $computer -i \"$input_win\""
  expect_eq "journal: the call's one record lists the batches no rule read" "$(cat "$ART/journal.jsonl")" \
    "{\"tool\":\"sqlcmd\",\"args\":$(json "$args"),\"cwd\":$(json "$(windows_path "$ART")"),\"env\":{},\"input\":$(json $'dbcc checkdb\r\ngo\r\nselect @@ServiceName\r\ngo\r\nselect \'abc\r\ngo\r\n\r\n'),\"norule\":[\"dbcc checkdb\",\"select 'abc\"]}"
}

# Which servers answer, and as whom.
case_sqlcmd_connect() {
  use_fresh_state
  local sa_password
  sa_password=$(sed -n 's/^  login sql | sa | //p' "$initial_state" | head -1)

  run_sqlcmd -I -S "$computer\\SQLEXPRESS" -Q "select @@ServiceName"
  expect_contains "stopped instance: sqlcmd's connection error" "$OUT" "$connection_failed"
  expect_absent "stopped instance: no table" "$OUT" "-----"
  expect_eq "stopped instance: exit code 1" "$RC" 1

  service_set 'MSSQL$SQLEXPRESS' RUNNING
  run_sqlcmd -I -S "$computer\\sqlexpress" -Q "select @@ServiceName"
  expect_eq "started named instance answers with its own name" "$(sed -n 3p <<<"$OUT")" "$(pad SQLEXPRESS 128)"
  service_set 'MSSQL$SQLEXPRESS' STOPPED

  SQLCMDPASSWORD="wrong$sa_password" run_sqlcmd -I -S "$computer" -Q "select @@ServiceName" -U sa
  expect_eq "wrong password: login failed, no table" "$OUT|$RC" \
    "Msg 18456, Level 14, State 1, Server $computer, Line 1"$'\n'"Login failed for user 'sa'.|1"
  run_sqlcmd -I -S "$computer" -Q "select @@ServiceName" -U sa -P "$sa_password"
  expect_contains "a password on the command line is not taken" "$OUT" "Login failed for user 'sa'."
  SQLCMDPASSWORD=$sa_password run_sqlcmd -I -S localhost -Q "select @@ServiceName" -U SA
  expect_eq "right password (login name in any case): the instance answers" "$(sed -n 3p <<<"$OUT")" \
    "$(pad MSSQLSERVER 128)"

  # A server elsewhere: reachable, the Windows account may log in but is no
  # sysadmin there and sees only the database it is a user of.
  write_input "$ART/SQLInput.txt" "$sysadmin_batch" go ""
  run_sqlcmd -I -S othersql -i "$(windows_path "$ART/SQLInput.txt")"
  expect_contains "remote server: the sysadmins are listed" "$OUT" "CONTOSO\\SQL Admins"
  expect_absent "remote server: the Windows account is no sysadmin" "$OUT" "$login "
  write_input "$ART/SQLInput.txt" "$database_list_batch" go ""
  run_sqlcmd -I -S OTHERSQL -i "$(windows_path "$ART/SQLInput.txt")"
  expect_eq "remote server: only the databases the account is a user of" "$(sed -n '3,$p' <<<"$OUT")" \
    "$(pad "Shared NAV" 128)"$'\n\n'"(1 rows affected)"

  # Reconnect asks the computer name followed by a lone backslash.
  run_sqlcmd -x -I -S "$computer\\" -Q "select @@ServiceName"
  expect_eq "empty instance name: an invalid connection string, no table" \
    "$(sed -n 1p <<<"$OUT")|$(grep -c -- ----- <<<"$OUT")|$RC" \
    "Sqlcmd: Error: Microsoft ODBC Driver 17 for SQL Server : SQL Server Network Interfaces: Connection string is not valid [87]. .|0|1"

  run_sqlcmd -I -S NOSUCHSERVER -Q "select @@ServiceName"
  expect_contains "unknown server: sqlcmd's connection error" "$OUT" "$connection_failed"
  sed -i 's/^  reachable yes$/  reachable no/' "$ART/sqlstate.txt"
  run_sqlcmd -I -S OTHERSQL -Q "select @@ServiceName"
  expect_contains "remote server marked unreachable: connection error" "$OUT" "$connection_failed"
}

# The services behind the instances, as the program sees them.
case_services() {
  local query="$FERRULE_BUILD_DIR/sim/bin/tests/svcquery.exe"
  machine_reset
  expect_eq "after reset: MSSQLSERVER runs (interrogated as the program does)" \
    "$("$WINE" "$query" MSSQLSERVER | tr -d '\r')" "RUNNING 0"
  expect_eq "after reset: SQLEXPRESS is stopped, interrogation fails with 1062 and says so" \
    "$("$WINE" "$query" 'MSSQL$SQLEXPRESS' | tr -d '\r')" "STOPPED 1062"
  service_set MSSQLSERVER STOPPED
  expect_eq "the service stops on request" "$("$WINE" "$query" MSSQLSERVER | tr -d '\r')" "STOPPED 1062"
  machine_reset
  expect_eq "reset starts it again" "$(service_state MSSQLSERVER)" RUNNING

  local key='HKLM\SYSTEM\CurrentControlSet\Services\'
  local config
  config=$("$WINE" reg query "${key}MSSQL\$SQLEXPRESS" 2>/dev/null | tr -d '\r')
  expect_contains "SQLEXPRESS: display name" "$config" "DisplayName    REG_SZ    SQL Server (SQLEXPRESS)"
  expect_contains "SQLEXPRESS: quoted program path, then the instance switch" "$config" \
    'ImagePath    REG_SZ    "C:\Program Files\Microsoft SQL Server\MSSQL16.SQLEXPRESS\MSSQL\Binn\sqlservr.exe" -sSQLEXPRESS'
  expect_contains "SQLEXPRESS: demand start" "$config" "Start    REG_DWORD    0x3"

  local binn="$WINEPREFIX/drive_c/Program Files/Microsoft SQL Server"
  expect_contains "2019 engine: FileVersion 15.0.4153.1" \
    "$(strings -el "$binn/MSSQL15.MSSQLSERVER/MSSQL/Binn/sqlservr.exe" | tr '\n' ' ')" "FileVersion 15.0.4153.1"
  expect_contains "2022 engine: FileVersion 16.0.1000.6" \
    "$(strings -el "$binn/MSSQL16.SQLEXPRESS/MSSQL/Binn/sqlservr.exe" | tr '\n' ' ')" "FileVersion 16.0.1000.6"
}

# ------------------------------------------------------- product tables

# A simulated backup of one part, as the media carry them.
write_backup() {  # FILE VERSION [LINE...]
  local file=$1 version=$2
  shift 2
  {
    printf 'ferrule-sim backup | 1 of 1\r\nversion %s\r\n' "$version"
    printf '%s\r\n' "$@"
    printf 'file ROWS | D | C:\\SQL\\D.mdf\r\nfile LOG | L | C:\\SQL\\L.ldf\r\n'
  } >"$file"
}

# Creates the database and restores the backup into it, as the program does.
restore_backup() {  # DATABASE BACKUP-FILE
  write_input "$ART/restore.sql" "create database [$1]" go \
    "alter database [$1] set single_user With rollback immediate" "Restore database [$1]" \
    "from disk='$(windows_path "$2")'" \
    "with move 'D' To 'C:\\Program Files\\Microsoft SQL Server\\MSSQL15.MSSQLSERVER\\MSSQL\\DATA\\$1.mdf'," \
    "move 'L' To 'C:\\SQLLogs\\MSSQLSERVER\\$1.ldf'," "replace" go ""
  run_sqlcmd -I -S "$computer" -i "$(windows_path "$ART/restore.sql")"
}

# The lines of one database of the default instance in the case's state file.
state_of() {  # DATABASE
  NAME=$1 awk '/^server / { local = ($2 == "MSSQLSERVER") }
    local && /^  database / { on = (substr($0, 12, length(ENVIRON["NAME"]) + 3) == ENVIRON["NAME"] " | ") }
    local && on' "$ART/sqlstate.txt"
}

# A database holds the product's tables of its release; a statement on a
# table that is not there gets SQL Server's Msg 208, on a column that is not
# there Msg 207, and the batch ends there.
case_sqlcmd_tables() {
  use_fresh_state
  local head="Level 16, State 1, Server $computer" version
  for version in 60200 70200 80190 140200; do
    write_backup "$ART/v$version.bak" "$version" "row User | User Name=FROM BACKUP $version"
    restore_backup "V$version" "$ART/v$version.bak"
  done
  printf 'ferrule-sim database file | A | A_Data\r\nversion 60200\r\n' >"$ART/attach.mdf"
  write_input "$ART/attach.sql" "create database [A] on (filename = '$(windows_path "$ART/attach.mdf")') for attach" go \
    "create database [E]" go ""
  run_sqlcmd -I -S "$computer" -i "$(windows_path "$ART/attach.sql")"

  local -a batches=(
    "use [V60200]|insert into \"Windows Login\" ([SID]) values ('S-1-5-21-1')"
    "use [V60200]|insert into \"Windows Access Control\" (\"Login SID\",\"Role ID\",\"Company Name\") values ('S-1-5-21-1','SUPER','')"
    "select count(*) as [Users] from [V60200].[dbo].[Access Control]"
    "select count(*) as [Users] from [A].[dbo].[Windows Access Control]"
    "use [V70200]|insert into \"User\" ([User Security ID],[Contact Email]) values ('A','a@b')"
    "use [V80190]|insert into \"User\" ([User Security ID],[Contact Email]) values ('A','a@b')"
    "select count(*) as [Users] from [V80190].[dbo].[Windows Login]"
    "use [V140200]|insert into \"Windows Login\" ([SID]) values ('S-1-5-21-1')"
    "use [V140200]|delete from [dbo].[Windows Login]"
    "use [V140200]|update [User] set [State] = 1 where [User Name] = 'FROM BACKUP 140200'"
    "select [User Name] from [V140200].[dbo].[User]"
    "use [E]|select databaseversionno from [\$ndo\$dbproperty]"
    "use [V140200]|print 'before'|update [Windows Login] set [SID] = ''|print 'after'"
  )
  local -a answers=(
    $'\n(1 row affected)'
    $'\n(1 row affected)'
    "Msg 208, $head, Line 1"$'\n'"Invalid object name 'V60200.dbo.Access Control'."
    "Users      "$'\n'"-----------"$'\n'"          0"$'\n\n'"(1 rows affected)"
    "Msg 207, $head, Line 2"$'\n'"Invalid column name 'Contact Email'."
    $'\n(1 row affected)'
    "Users      "$'\n'"-----------"$'\n'"          0"$'\n\n'"(1 rows affected)"
    "Msg 208, $head, Line 2"$'\n'"Invalid object name 'Windows Login'."
    "Msg 208, $head, Line 2"$'\n'"Invalid object name 'dbo.Windows Login'."
    $'\n(1 row affected)'
    "$(pad "User Name" 50)"$'\n'"$(dashes 50)"$'\n'"$(pad "FROM BACKUP 140200" 50)"$'\n\n'"(1 rows affected)"
    "Msg 208, $head, Line 2"$'\n'"Invalid object name '\$ndo\$dbproperty'."
    "before"$'\n'"Msg 208, $head, Line 3"$'\n'"Invalid object name 'Windows Login'."
  )
  local i lines
  for i in "${!batches[@]}"; do
    IFS='|' read -r -a lines <<<"${batches[$i]}"
    write_input "$ART/SQLInput.txt" "${lines[@]}" go ""
    run_sqlcmd -I -S "$computer" -i "$(windows_path "$ART/SQLInput.txt")"
    expect_eq "batch $((i + 1)): ${batches[$i]}" "$OUT" "${answers[$i]}"
  done

  local v60 v140 empty
  v60=$(state_of V60200)
  v140=$(state_of V140200)
  empty=$(state_of E)
  expect_contains "the state keeps a table with its columns" "$v60" \
    "    table Windows Access Control | Login SID | Role ID | Company Name"
  expect_eq "a release-14 database has no Windows Login table, a release-6 one no Access Control table" \
    "$(grep -c '^    table Windows Login |' <<<"$v140") $(grep -c '^    table Access Control |' <<<"$v60")" "0 0"
  expect_contains "the User table of release 8 on has the contact e-mail" "$(state_of V80190)" \
    "    table User | User Security ID | User Name | Full Name | State | Expiry Date | Windows Security ID | Change Password | License Type | Authentication Email | Contact Email"
  expect_eq "a database created empty has no product tables" "$(grep -c -e '^    table ' -e '^    version ' <<<"$empty")" 0
  expect_contains "the inserted row is kept" "$v60" "    row Windows Login | SID=S-1-5-21-1"
  expect_eq "the journal notes nothing: every batch was read" "$(grep -c '"norule"' "$ART/journal.jsonl")" 0
}

# The server answers a query for what it asks: a question written
# otherwise gets the same answer, another question another one.
case_sqlcmd_queries() {
  use_fresh_state
  local demo='Demo Database NAV (11-0)'
  write_input "$ART/setup.sql" "use [$demo]" \
    "insert into \"User\" ([User Security ID],[User Name],[Windows Security ID]) values ('U-1','CONTOSO\\ANN','S-1-5-21-7')" \
    "insert into \"User\" ([User Security ID],[User Name],[Windows Security ID]) values ('U-2','CONTOSO\\BOB','S-1-5-21-8')" go ""
  run_sqlcmd -I -S "$computer" -i "$(windows_path "$ART/setup.sql")"

  local -a queries=(
    "select count(*) as [Users] from [$demo].[dbo].[User] where [Windows Security ID] = N'S-1-5-21-7'"
    "SELECT COUNT(*) AS Users FROM [$demo].dbo.[User] u WHERE u.[Windows Security ID] = 'S-1-5-21-7'"
    "select count(*) as [Users] from [$demo].[dbo].[User] where [User Name] = 'CONTOSO\\NOBODY'"
    "select [User Name] from [$demo].[dbo].[User] where [Windows Security ID] = 'S-1-5-21-8'"
    "select top (1) [User Name] from [$demo].[dbo].[User] where upper([User Name]) like 'CONTOSO%' order by [User Name] desc"
    "select name from master.dbo.sysdatabases where name = 'CRONUS'"
    "select d.state_desc, f.type_desc from sys.databases d left join sys.master_files f on f.database_id = d.database_id where d.name = N'CRONUS Archive' and f.type = 1"
    "select p.name from sys.server_principals r join sys.server_role_members m on r.principal_id = m.role_principal_id join sys.server_principals p on p.principal_id = m.member_principal_id where r.name = 'dbcreator'"
    "select 42"
    "select [User Nick] from [$demo].[dbo].[User]"
  )
  local -a answers=(
    "Users      |-----------|          1||(1 rows affected)"
    "Users      |-----------|          1||(1 rows affected)"
    "Users      |-----------|          0||(1 rows affected)"
    "$(pad "User Name" 50)|$(dashes 50)|$(pad 'CONTOSO\BOB' 50)||(1 rows affected)"
    "$(pad "User Name" 50)|$(dashes 50)|$(pad 'CONTOSO\BOB' 50)||(1 rows affected)"
    "$(pad name 128)|$(dashes 128)|$(pad CRONUS 128)||(1 rows affected)"
    "$(pad state_desc 60) $(pad type_desc 60)|$(dashes 60) $(dashes 60)|$(pad OFFLINE 60) $(pad LOG 60)||(1 rows affected)"
    "$(pad name 128)|$(dashes 128)||(0 rows affected)"
    "$(pad "" 11)|$(dashes 11)|         42||(1 rows affected)"
    "Msg 207, Level 16, State 1, Server $computer, Line 1|Invalid column name 'User Nick'."
  )
  local i
  for i in "${!queries[@]}"; do
    run_sqlcmd -I -S "$computer" -Q "${queries[$i]}"
    expect_eq "query $((i + 1)): ${queries[$i]}" "$(paste -sd '|' <<<"$OUT")" "${answers[$i]}"
  done
  expect_eq "the journal notes nothing: every query was read" "$(grep -c '"norule"' "$ART/journal.jsonl")" 0
}

# What a batch needs that composes its queries on the server: the
# instance's properties, QUOTENAME, OBJECT_ID of three-part names, file
# sizes, a variable added up over the rows of a SELECT and EXEC of the
# text; an offline database is not read.
case_sqlcmd_dynamic() {
  use_fresh_state
  local demo='Demo Database NAV (11-0)' long
  long=$(printf 'x%.0s' $(seq 129))
  local -a queries=(
    "select quotename(N'a]b[c') as q"
    "select quotename(N'it''s', N'''') as q"
    "select quotename(N'$long') as q"
    "select quotename(N'a', N'x') as q"
    "select count(*) as n from sys.databases where name = N'master' and object_id(N'[$demo].dbo.[\$ndo\$dbproperty]') is not null"
    "select count(*) as n from sys.databases where name = N'master' and object_id(N'[$demo].dbo.[User]') is not null"
    "select count(*) as n from sys.databases where name = N'master' and object_id(N'[CRONUS].dbo.[\$ndo\$dbproperty]') is not null"
    "select count(*) as n from sys.databases where name = N'master' and object_id(N'[Nowhere].dbo.[\$ndo\$dbproperty]') is not null"
    "select count(*) as n from sys.databases where name = N'master' and object_id(N'[CRONUS Archive].dbo.[User]') is not null"
    "select convert(nvarchar(260), SERVERPROPERTY('InstanceDefaultDataPath')) as datapath"
    "select convert(nvarchar(10), SERVERPROPERTY('NoSuchProperty')) as p"
    "select f.name, f.size from sys.master_files f where f.database_id = db_id(N'$demo') order by f.name"
    "declare @q nvarchar(max) set @q = N'' select @q = @q + N'print ' + quotename(name, N'''') + N';' from sys.databases where database_id > 4 and state_desc = N'ONLINE' order by name exec (@q)"
    "declare @q nvarchar(3) select @q = name from sys.databases where name = N'master' print @q"
    "select databaseversionno from [CRONUS Archive].dbo.[\$ndo\$dbproperty]"
  )
  local -a answers=(
    "$(pad q 258)|$(dashes 258)|$(pad '[a]]b[c]' 258)||(1 rows affected)"
    "$(pad q 258)|$(dashes 258)|$(pad "'it''s'" 258)||(1 rows affected)"
    "$(pad q 258)|$(dashes 258)|$(pad NULL 258)||(1 rows affected)"
    "$(pad q 258)|$(dashes 258)|$(pad NULL 258)||(1 rows affected)"
    "n          |-----------|          1||(1 rows affected)"
    "n          |-----------|          1||(1 rows affected)"
    "n          |-----------|          0||(1 rows affected)"
    "n          |-----------|          0||(1 rows affected)"
    "n          |-----------|          0||(1 rows affected)"
    "$(pad datapath 260)|$(dashes 260)|$(pad 'C:\Program Files\Microsoft SQL Server\MSSQL15.MSSQLSERVER\MSSQL\DATA\' 260)||(1 rows affected)"
    "p         |----------|NULL      ||(1 rows affected)"
    "$(pad name 128) size       |$(dashes 128) -----------|$(pad "${demo}_Data" 128)       23040|$(pad "${demo}_Log" 128)        1024||(2 rows affected)"
    "CRONUS|$demo"
    "mas"
    "Msg 942, Level 14, State 4, Server $computer, Line 1|Database 'CRONUS Archive' cannot be opened because it is offline."
  )
  local i
  for i in "${!queries[@]}"; do
    run_sqlcmd -I -S "$computer" -Q "${queries[$i]}"
    expect_eq "query $((i + 1)): ${queries[$i]:0:90}" "$(paste -sd '|' <<<"$OUT")" "${answers[$i]}"
  done
  expect_eq "the journal notes nothing: every query was read" "$(grep -c '"norule"' "$ART/journal.jsonl")" 0
}

# Code pages as sqlcmd has them: an input file without a byte order mark is
# read in the -f input code page, else the console's, which is the OEM code
# page for a tool started without a console (never the ANSI code page); all
# output goes out in the -f output code page, else the console's; -Q comes
# as UTF-16 and needs none. The journal shows the text as sqlcmd decoded it.
case_sqlcmd_codepages() {
  use_fresh_state
  local input="$ART/SQLInput.txt" input_win
  input_win=$(windows_path "$input")
  # LEN counts the characters the server got: 7 for Ölmühle read as written,
  # 9 for UTF-8's bytes read one character each.
  local misread_utf8 misread_ansi
  misread_utf8=$(printf 'Ölmühle' | iconv -f "CP$oemcp" -t UTF-8)
  misread_ansi=$(in_cp "${acp:-1252}" 'Ölmühle' | iconv -f "CP$oemcp" -t UTF-8)
  local -a cases=(
    # description | encoding of the file | -f | LEN | the text sqlcmd saw
    "OEM code page, no -f|CP$oemcp||7|Ölmühle"
    "UTF-8 without BOM, -f 65001|UTF-8|65001|7|Ölmühle"
    "UTF-8 without BOM, -f i:65001,o:1252|UTF-8|i:65001,o:1252|7|Ölmühle"
    "UTF-8 without BOM, no -f: read in the OEM code page|UTF-8||9|$misread_utf8"
    "UTF-8 with BOM, no -f|UTF-8-BOM||7|Ölmühle"
    "UTF-16LE with BOM, -f 1252|UTF-16LE-BOM|1252|7|Ölmühle"
    "ANSI code page, no -f: read in the OEM code page|CP${acp:-1252}||7|$misread_ansi"
    "code page 1250, -f i:1250|CP1250|i:1250|7|Ölmühle"
  )
  local row description encoding cp length seen
  for row in "${cases[@]}"; do
    IFS='|' read -r description encoding cp length seen <<<"$row"
    write_input_in "$encoding" "$input" "select LEN(N'Ölmühle') as n" go
    rm -f "$ART/journal.jsonl"
    if [ -n "$cp" ]; then
      run_sqlcmd -f "$cp" -I -S "$computer" -i "$input_win"
    else
      run_sqlcmd -I -S "$computer" -i "$input_win"
    fi
    expect_eq "input $description: the characters the server got" "$(sed -n 3p <<<"$OUT" | tr -d ' ')" "$length"
    expect_contains "input $description: the journal shows the text sqlcmd saw" "$(cat "$ART/journal.jsonl")" \
      "\"input\":$(json "select LEN(N'$seen') as n"$'\r\n'"go"$'\r\n')"
  done

  local -a outputs=(
    # -f | the code page of the output
    "|$oemcp"
    "65001|65001"
    "o:1252|1252"
    "1250|1250"
    "i:1252,o:1250|1250"
  )
  for row in "${outputs[@]}"; do
    IFS='|' read -r cp encoding <<<"$row"
    if [ -n "$cp" ]; then
      run_sqlcmd -f "$cp" -I -S "$computer" -Q "print N'Ölmühle'"
    else
      run_sqlcmd -I -S "$computer" -Q "print N'Ölmühle'"
    fi
    if [ "$encoding" = 65001 ]; then
      expect_eq "output with -f '$cp': UTF-8" "$OUT" "Ölmühle"
    else
      expect_eq "output with -f '$cp': code page $encoding" "$OUT" "$(in_cp "$encoding" 'Ölmühle')"
    fi
  done

  local bad
  for bad in 99999 "i:abc" "o:65001,o:1252" "x:1252"; do
    run_sqlcmd -f "$bad" -I -S "$computer" -Q "select 1"
    expect_eq "-f $bad: sqlcmd's own error, exit code 1" "$OUT|$RC" \
      "Sqlcmd: '-f $bad': Unexpected argument. Enter '-?' for help.|1"
  done
}

# The machine profile: the language the server and sqlcmd speak, the
# server's NOCOUNT, and the names Windows gives its built-in accounts.
case_sqlcmd_profile() {
  use_fresh_state
  local profile="$WINEPREFIX/drive_c/ferrule-sim/profile.txt"
  rm -f "$profile"
  local -a sids=(S-1-5-18 S-1-5-19 S-1-5-20 S-1-5-32-544 S-1-5-32-545)
  local -a english=('NT AUTHORITY\SYSTEM' 'NT AUTHORITY\LOCAL SERVICE' 'NT AUTHORITY\NETWORK SERVICE'
    'BUILTIN\Administrators' 'BUILTIN\Users')
  local -a german=('NT-AUTORITÄT\SYSTEM' 'NT-AUTORITÄT\LOKALER DIENST' 'NT-AUTORITÄT\NETZWERKDIENST'
    'VORDEFINIERT\Administratoren' 'VORDEFINIERT\Benutzer')
  local names_batch="" sid
  for sid in "${sids[@]}"; do names_batch+="print SUSER_SNAME(SID_BINARY(N'$sid'));"; done

  run_sqlcmd -f 65001 -I -S "$computer" -Q "$names_batch"
  expect_eq "English: the built-in accounts by their security identifiers" "$OUT" "$(printf '%s\n' "${english[@]}")"
  run_sqlcmd -f 65001 -I -S "$computer" -Q "select name from nosuch"
  expect_eq "English: the server's message" "$OUT" \
    "Msg 208, Level 16, State 1, Server $computer, Line 1"$'\n'"Invalid object name 'nosuch'."

  profile_set "$WINEPREFIX" language de
  run_sqlcmd -f 65001 -I -S "$computer" -Q "$names_batch"
  expect_eq "German: the built-in accounts by their German names" "$OUT" "$(printf '%s\n' "${german[@]}")"
  run_sqlcmd -f 65001 -I -S "$computer" -Q "select name from nosuch"
  expect_eq "German: header and text of the server's message" "$OUT" \
    "Meldung 208, Ebene 16, Status 1, Server $computer, Zeile 1"$'\n'"Ungültiger Objektname 'nosuch'."
  run_sqlcmd -I -S "$computer" -Q "select name from nosuch"
  expect_eq "German: the message in the OEM code page without -f" "$(sed -n 2p <<<"$OUT")" \
    "$(in_cp "$oemcp" "Ungültiger Objektname 'nosuch'.")"
  run_sqlcmd -f 65001 -I -S "$computer" -Q "select 1 as a"
  expect_eq "German: one row counted" "$(tail -n 1 <<<"$OUT")" "(1 Zeile betroffen)"
  run_sqlcmd -f 65001 -I -S "$computer" -Q "select name from sys.databases where name in (N'master', N'model')"
  expect_eq "German: rows counted" "$(tail -n 1 <<<"$OUT")" "(2 Zeilen betroffen)"
  run_sqlcmd -f 65001 -I -S "$computer" -Q "print 'Invalid object name'"
  expect_eq "German: PRINT is never translated" "$OUT" "Invalid object name"
  run_sqlcmd -f 65001 -I -S "NOSUCHSERVER" -Q "select 1"
  expect_contains "German: sqlcmd's own connection error" "$OUT" \
    "Sqlcmd: Fehler: Microsoft ODBC Driver 17 for SQL Server : Login timeout expired."

  # A Windows account goes by its German name: the English one is not found,
  # the one SUSER_SNAME gives becomes a user and a member of db_owner.
  local missing="Der Windows NT-Benutzer bzw. die Windows NT-Gruppe 'NT AUTHORITY\\SYSTEM' wurde nicht gefunden. Überprüfen Sie den Namen erneut."
  local statement
  for statement in "use [CRONUS]; exec sp_addrolemember 'db_owner', 'NT AUTHORITY\\SYSTEM'" \
    "CREATE LOGIN [NT AUTHORITY\\SYSTEM] FROM WINDOWS" "use [CRONUS]; exec sp_grantdbaccess 'NT AUTHORITY\\SYSTEM'"; do
    run_sqlcmd -f 65001 -I -S "$computer" -Q "$statement"
    expect_eq "German: $statement fails, the account is not found" "$OUT" \
      "Meldung 15401, Ebene 16, Status 1, Server $computer, Zeile 1"$'\n'"$missing"
  done
  run_sqlcmd -f 65001 -I -S "$computer" -Q "use [CRONUS]; DECLARE @v sysname = SUSER_SNAME(SID_BINARY(N'S-1-5-18')); EXEC sp_addrolemember 'db_owner', @v; DECLARE @g nvarchar(300) = N'Grant connect to ' + QUOTENAME(@v); EXEC (@g)"
  expect_eq "German: the account by its identifier becomes a member of db_owner, silently" "$OUT|$RC" "|0"
  run_sqlcmd -f 65001 -I -S "$computer" -Q "use [CRONUS]; DECLARE @v sysname = N'x'; EXEC (N'select 1 as a where 1 = ' + QUOTENAME(@v))"
  expect_contains "EXEC ( ) takes literals and variables only: a function call is a syntax error" "$OUT" "Meldung 102"
  expect_contains "German: its user and role membership in the state" "$(cat "$ART/sqlstate.txt")" \
    "dbrole db_owner | NT-AUTORITÄT\\SYSTEM"

  # NOCOUNT in the server's user options: no row counts, until a batch sets it off.
  profile_set "$WINEPREFIX" language en
  profile_set "$WINEPREFIX" nocount yes
  run_sqlcmd -f 65001 -I -S "$computer" -Q "select 1 as a"
  expect_eq "nocount: the result without its count" "$OUT" "a          "$'\n'"-----------"$'\n'"          1"
  run_sqlcmd -f 65001 -I -S "$computer" -Q "set nocount off; select 1 as a"
  expect_eq "nocount: SET NOCOUNT OFF brings the count back" "$(tail -n 1 <<<"$OUT")" "(1 rows affected)"
  expect_eq "profile_set replaces a fact's line" "$(grep -c -i '^language' "$profile")" 1

  # A literal without N is varchar, text in the code page of the server's
  # collation: Czech letters do not survive a Latin1 server; N'...' keeps them.
  profile_set "$WINEPREFIX" nocount yes
  profile_set "$WINEPREFIX" collation 1252
  printf '\xEF\xBB\xBFselect %s as a\r\ngo\r\n' "'Příliš'" >"$ART/literal-plain.sql"
  printf '\xEF\xBB\xBFselect %s as a\r\ngo\r\n' "N'Příliš'" >"$ART/literal-n.sql"
  run_sqlcmd -f 65001 -I -S "$computer" -i "$(windows_path "$ART/literal-n.sql")"
  expect_eq "collation 1252: N'...' keeps the Czech letters" "$(sed -n 3p <<<"$OUT" | sed 's/ *$//')" "Příliš"
  run_sqlcmd -f 65001 -I -S "$computer" -i "$(windows_path "$ART/literal-plain.sql")"
  expect_ne "collation 1252: '...' does not" "$(sed -n 3p <<<"$OUT" | sed 's/ *$//')" "Příliš"
  profile_set "$WINEPREFIX" collation 1250
  run_sqlcmd -f 65001 -I -S "$computer" -i "$(windows_path "$ART/literal-plain.sql")"
  expect_eq "collation 1250: the Czech letters are in its code page" "$(sed -n 3p <<<"$OUT" | sed 's/ *$//')" "Příliš"
  rm -f "$profile"
}

# ------------------------------------------------------- sqlcmd's releases

registry_value() {  # KEY NAME: the value's data as reg prints it; "" when there is none
  "$WINE" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2  *REG_[A-Z_]*  *//p"
}

machine_path() { registry_value 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' PATH; }

# The SQLCMD.EXE files a program could find: below both Program Files
# folders and in the system folder, relative to drive C.
sqlcmd_files() {
  (cd "$WINEPREFIX/drive_c" && find 'Program Files' 'Program Files (x86)' windows/system32 -maxdepth 8 \
    -iname sqlcmd.exe 2>/dev/null | sort)
}

# The numbered keys of SQL Server's client tools that have a ClientSetup key.
client_setup_keys() {
  "$WINE" reg query 'HKLM\SOFTWARE\Microsoft\Microsoft SQL Server' /s 2>/dev/null | tr -d '\r' |
    sed -n 's/^HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\\([0-9]*\)\\Tools\\ClientSetup$/\1/p' |
    paste -sd ' '
}

# Each release where its setup puts it, found by its bare name, with its own
# banner; its options and its driver's encryption; the reset's default.
case_sqlcmd_releases() {
  use_fresh_state
  local -a releases=(
    # release | folder below Microsoft SQL Server | ClientSetup key and value | banner's version and copyright lines
    "2005|90\Tools\Binn|90|Path|Version 9.00.5000.00 NT x64|Copyright (C) Microsoft Corporation.  All rights reserved."
    "2019|Client SDK\ODBC\170\Tools\Binn|150|ODBCToolsPath|Version 15.0.4298.1 NT|Copyright (C) 2019 Microsoft Corporation. All rights reserved."
    "2025|Client SDK\ODBC\180\Tools\Binn|170|ODBCToolsPath|Version 17.0.1000.7 NT|Copyright (C) 2025 Microsoft Corporation. All rights reserved."
  )
  local path_before path_base row release folder key value version copyright raw
  path_before=$(machine_path)
  # The PATH without the default release's folder, which the machine has now.
  path_base=$(sed 's/;C:\\Program Files\\Microsoft SQL Server\\.*$//' <<<"$path_before")
  for row in "${releases[@]}"; do
    IFS='|' read -r release folder key value version copyright <<<"$row"
    if ! (machine_sqlcmd "$release") >"$ART/machine_sqlcmd.log" 2>&1; then
      fail "machine_sqlcmd $release" "$(cat "$ART/machine_sqlcmd.log")"
      continue
    fi
    expect_eq "$release: its SQLCMD.EXE is the machine's only one" "$(sqlcmd_files)" \
      "Program Files/Microsoft SQL Server/${folder//\\//}/SQLCMD.EXE"
    expect_eq "$release: its key alone has a ClientSetup key" "$(client_setup_keys)" "$key"
    expect_eq "$release: ClientSetup's $value names its folder" \
      "$(registry_value "HKLM\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\$key\\Tools\\ClientSetup" "$value")" \
      "C:\\Program Files\\Microsoft SQL Server\\$folder\\"
    expect_eq "$release: the machine's PATH ends with its folder, the one sqlcmd folder on it" "$(machine_path)" \
      "$path_base;C:\\Program Files\\Microsoft SQL Server\\$folder\\"
    raw=$(cd "$ART" && "$WINE" cmd /c 'SQLCMD -?' 2>>"$ART/stderr.txt"; echo "rc=$?")
    expect_eq "$release: cmd finds SQLCMD by its bare name; -? shows the release's banner, exit code 0" \
      "$(printf '%s' "$raw" | tr -d '\r' | sed -n '1,4p;$p' | paste -sd '|')" \
      "Microsoft (R) SQL Server Command Line Tool|$version|$copyright||rc=0"
    expect_contains "$release: then the usage" "$(printf '%s' "$raw" | tr -d '\r')" \
      "usage: Sqlcmd            [-U login id]          [-P password]"
  done

  local unknown="Enter '-?' for help."
  local refused="SSL Provider: The certificate chain was issued by an authority that is not trusted."
  local link="For solutions related to encryption errors, see https://go.microsoft.com/fwlink/?linkid=2226722."
  local -a calls=(
    # release ~ options before -S ~ what it prints (lines joined by ¶) | its standard error | its exit code
    "2005 ~ -C ~ |Sqlcmd: 'C': Unknown Option. $unknown|1"
    "2005 ~ -N ~ |Sqlcmd: 'N': Unknown Option. $unknown|1"
    "2005 ~ -x -I -f 65001 ~ MSSQLSERVER||0"
    "2019 ~ -x -I -f 65001 ~ MSSQLSERVER||0"
    "2019 ~ -C ~ MSSQLSERVER||0"
    "2019 ~ -N ~ Sqlcmd: Error: Microsoft ODBC Driver 17 for SQL Server : $refused¶.¶Sqlcmd: Error: Microsoft ODBC Driver 17 for SQL Server : Client unable to establish connection.||1"
    "2019 ~ -N -C ~ MSSQLSERVER||0"
    "2019 ~ -No ~ |Sqlcmd: 'o': Unexpected argument. $unknown|1"
    "2025 ~ -x -I -f 65001 ~ Sqlcmd: Error: Microsoft ODBC Driver 18 for SQL Server : $refused¶.¶Sqlcmd: Error: Microsoft ODBC Driver 18 for SQL Server : Client unable to establish connection. $link||1"
    "2025 ~ -x -I -f 65001 -C ~ MSSQLSERVER||0"
    "2025 ~ -x -I -f 65001 -No ~ MSSQLSERVER||0"
    "2025 ~ -Nm -C ~ MSSQLSERVER||0"
    "2025 ~ -N ~ Sqlcmd: Error: Microsoft ODBC Driver 18 for SQL Server : $refused¶.¶Sqlcmd: Error: Microsoft ODBC Driver 18 for SQL Server : Client unable to establish connection. $link||1"
    "2025 ~ -Ns -C ~ Sqlcmd: Error: Microsoft ODBC Driver 18 for SQL Server : $refused¶.¶Sqlcmd: Error: Microsoft ODBC Driver 18 for SQL Server : Client unable to establish connection. $link||1"
    "2025 ~ -Nx ~ |Sqlcmd: Command -N: Invalid Parameters passed.|1"
  )
  local installed='' options expected printed
  local -a words
  for row in "${calls[@]}"; do
    release=${row%% ~ *}
    options=${row#* ~ }
    expected=${options#* ~ }
    options=${options%% ~ *}
    if [ "$release" != "$installed" ]; then
      (machine_sqlcmd "$release") >"$ART/machine_sqlcmd.log" 2>&1 || fail "machine_sqlcmd $release"
      installed=$release
    fi
    read -r -a words <<<"$options"
    run_sqlcmd "${words[@]}" -S "$computer" -Q "select @@servicename as s"
    # An answer is its one row; anything else is shown whole.
    if [ "$RC" = 0 ]; then printed=$(sed -n 3p <<<"$OUT" | sed 's/ *$//'); else printed=$(awk 'NR > 1 { printf "¶" } { printf "%s", $0 }' <<<"$OUT"); fi
    expect_eq "$release sqlcmd $options: what it prints, its error and its exit code" "$printed|$ERR|$RC" "$expected"
  done

  # A server that does not answer fails before any certificate, in the
  # words of the release's client library.
  run_sqlcmd -S "$computer\\SQLEXPRESS" -Q "select 1"
  expect_contains "2025: a stopped instance, the connection error of ODBC Driver 18" "$OUT" \
    "Sqlcmd: Error: Microsoft ODBC Driver 18 for SQL Server : Login timeout expired."
  profile_set "$WINEPREFIX" language de
  run_sqlcmd -f 65001 -S "$computer" -Q "select 1"
  expect_eq "2025 on a German machine: sqlcmd's German prefix, Windows' German reason" "$(sed -n 1p <<<"$OUT")" \
    "Sqlcmd: Fehler: Microsoft ODBC Driver 18 for SQL Server : SSL Provider: Die Zertifikatkette wurde von einer nicht vertrauenswürdigen Zertifizierungsstelle ausgestellt."
  rm -f "$WINEPREFIX/drive_c/ferrule-sim/profile.txt"
  (machine_sqlcmd 2005) >"$ART/machine_sqlcmd.log" 2>&1 || fail "machine_sqlcmd 2005"
  run_sqlcmd -S "$computer\\SQLEXPRESS" -Q "select 1"
  expect_eq "2005: a stopped instance, SQL Native Client's lines" "$OUT|$RC" \
    "HResult 0x2, Level 16, State 1"$'\n'"Named Pipes Provider: Could not open a connection to SQL Server [2]. "$'\n'"Sqlcmd: Error: Microsoft SQL Native Client : An error has occurred while establishing a connection to the server. When connecting to SQL Server 2005, this failure may be caused by the fact that under the default settings SQL Server does not allow remote connections.."$'\n'"Sqlcmd: Error: Microsoft SQL Native Client : Login timeout expired.|1"

  # Its command line as that release reads it.
  local -a lines=(
    "-S|Sqlcmd: '-S': Missing argument. $unknown"
    "-S -Q|Sqlcmd: '-S': Missing argument. $unknown"
    "-9|Sqlcmd: '-9': Unknown Option. $unknown"
    "-Ex|Sqlcmd: 'x': Unexpected argument. $unknown"
    "select|Sqlcmd: 'select': Unexpected argument. $unknown"
  )
  for row in "${lines[@]}"; do
    read -r -a words <<<"${row%%|*}"
    run_sqlcmd "${words[@]}"
    expect_eq "2005 sqlcmd ${row%%|*}: refused on standard error, exit code 1" "$OUT|$ERR|$RC" "|${row#*|}|1"
  done

  # The reset gives the machine its default release again.
  machine_reset
  expect_eq "after the reset: the default release's SQLCMD.EXE alone" "$(sqlcmd_files)" \
    "Program Files/Microsoft SQL Server/Client SDK/ODBC/170/Tools/Binn/SQLCMD.EXE"
  expect_eq "after the reset: its key alone" "$(client_setup_keys)" 150
  expect_eq "after the reset: the PATH the machine had" "$(machine_path)" "$path_before"
}

# ------------------------------------------------------- sysadmin by group

# IS_SRVROLEMEMBER as SQL Server answers it, with the account a sysadmin
# through its own login and through the administrators' group, in each
# language: the options the program uses, the role as '...' and N'...'.
case_sqlcmd_sysadmin() {
  use_fresh_state
  local profile="$WINEPREFIX/drive_c/ferrule-sim/profile.txt" input="$ART/SQLInput.txt" input_win
  input_win=$(windows_path "$input")
  local administrators_en='BUILTIN\Administrators' administrators_de='VORDEFINIERT\Administratoren'
  local language mode literal administrators
  for language in en de; do
    for mode in direct group; do
      rm -f "$profile"
      profile_set "$WINEPREFIX" language "$language"
      profile_set "$WINEPREFIX" sysadmin "$mode"
      administrators=$administrators_en
      [ "$language" = de ] && administrators=$administrators_de
      for literal in "'sysadmin'" "N'sysadmin'"; do
        write_input "$input" "SELECT IS_SRVROLEMEMBER($literal)" go ""
        run_sqlcmd -x -I -f 65001 -S "$computer" -i "$input_win"
        expect_eq "$language, $mode: SELECT IS_SRVROLEMEMBER($literal) through the program's options is 1" \
          "$(sed -n '3p' <<<"$OUT" | tr -d ' ')|$RC" "1|0"
      done
      # A login given by name counts as listed: the account's own login is
      # NULL when it has none; the group answers for itself.
      local -a questions=(
        "'sysadmin', N'$login'" "'sysadmin', N'$administrators'" "'dbcreator'" "'public'" "'nosuchrole'"
        "NULL" "'sysadmin', NULL" "'sysadmin', N'NT SERVICE\SQLWriter'" "'dbcreator', N'NT SERVICE\SQLWriter'")
      local -a direct=(1 NULL 0 1 NULL NULL NULL 1 0) group=(NULL 1 0 1 NULL NULL NULL 1 0)
      local i answers=''
      for i in "${!questions[@]}"; do
        write_input "$input" "SELECT IS_SRVROLEMEMBER(${questions[$i]}) AS r" go ""
        run_sqlcmd -x -I -f 65001 -S "$computer" -i "$input_win"
        answers+="$(sed -n '3p' <<<"$OUT" | tr -d ' ') "
      done
      if [ "$mode" = direct ]; then
        expect_eq "$language, direct: IS_SRVROLEMEMBER by role and login" "$answers" "${direct[*]} "
      else
        expect_eq "$language, group: IS_SRVROLEMEMBER by role and login" "$answers" "${group[*]} "
      fi

      write_input "$input" "$sysadmin_batch" go ""
      run_sqlcmd -x -I -f 65001 -S "$computer" -i "$input_win"
      if [ "$mode" = direct ]; then
        expect_contains "$language, direct: the account is among the sysadmins" "$OUT" "$(pad "$login" 128) "
        expect_absent "$language, direct: no group among them" "$OUT" "$administrators"
      else
        expect_absent "$language, group: the account is not among the sysadmins" "$OUT" "$(pad "$login" 128) "
        expect_contains "$language, group: the administrators' group is" "$OUT" "$(pad "$administrators" 128) "
        expect_eq "$language, group: six members still" "$(grep -c 'SERVER_ROLE' <<<"$OUT")" 6
      fi
    done
  done

  # Through the group the account is a sysadmin in all it does: it sees every
  # database, is itself to SUSER_SNAME, creates and drops databases.
  rm -f "$profile"
  profile_set "$WINEPREFIX" sysadmin group
  write_input "$input" "select type_desc from sys.server_principals where name = N'$administrators_en'" go \
    "select SUSER_SNAME() as who" go "$database_list_batch" go "CREATE DATABASE GroupMade" go \
    "select name from sys.databases where name = N'GroupMade'" go "DROP DATABASE GroupMade" go ""
  run_sqlcmd -x -I -f 65001 -S "$computer" -i "$input_win"
  expect_eq "group: its login is a Windows group; the account goes by its own name; every database; create and drop" \
    "$(grep -v -e '^-' -e '^$' -e 'rows affected' <<<"$OUT" | sed 's/ *$//' | paste -sd '|')" \
    "type_desc|WINDOWS_GROUP|who|$login|name|CRONUS|Demo Database NAV (11-0)|name|GroupMade"
  expect_absent "group: the state keeps the account without a login of its own on the local instances" \
    "$(awk '/^server /{ local = / local$/ } local' "$ART/sqlstate.txt" | grep -F "login windows | $login")" "$login"
  expect_contains "group: the group's login is in the state" "$(cat "$ART/sqlstate.txt")" \
    "serverrole sysadmin | $administrators_en"
  # A login made for the account now stays, though the profile still says group.
  run_sqlcmd -x -I -f 65001 -S "$computer" -Q "CREATE LOGIN [$login] FROM WINDOWS"
  run_sqlcmd -x -I -f 65001 -S "$computer" -Q "select name from sys.server_principals where name = N'$login'"
  expect_eq "group: a login made for the account stays" "$(sed -n 3p <<<"$OUT" | sed 's/ *$//')" "$login"
  # Elsewhere the account is no sysadmin, group or not.
  run_sqlcmd -x -I -f 65001 -S othersql -Q "select IS_SRVROLEMEMBER('sysadmin') as r"
  expect_eq "a server elsewhere: no sysadmin" "$(sed -n 3p <<<"$OUT" | tr -d ' ')" 0
  rm -f "$profile"
  expect_eq "the journal notes nothing: every batch was read" "$(grep -c '"norule"' "$ART/journal.jsonl")" 0
}

# --------------------------------------------------------------- PowerShell

# Runs the played PowerShell on a script file as the program starts it
# (working folder ART). Sets OUT (lines without CR) and RC.
run_powershell() {  # SCRIPT-FILE (a Linux path); ERR: its standard error
  local raw quoted
  quoted=$(windows_path "$1")
  quoted=${quoted//"'"/"''"}
  raw=$(cd "$ART" && "$WINE" powershell.exe -ExecutionPolicy RemoteSigned -noprofile -command "& '$quoted'" \
          </dev/null 2>"$ART/.stderr"; echo "rc=$?")
  RC=${raw##*rc=}
  raw=${raw%rc=*}
  OUT=${raw//$'\r'/}
  OUT=${OUT%$'\n'}
  ERR=$(tr -d '\r' <"$ART/.stderr" | grep -v '^toolstub: ')
  cat "$ART/.stderr" >>"$ART/stderr.txt"
  printf '$ powershell %s\n%s\n-> %s\n\n' "$1" "$OUT" "$RC" >>"$ART/powershell.log"
}

# The machine certificate script as the program composes it; the access rule
# names Network Service by its name, or with "sid" by its security identifier.
certificate_script() {
  local rule="\$access_rule = New-Object System.Security.AccessControl.FileSystemAccessRule(\"Network Service\", 'Read', 'None', 'None', 'Allow');"
  [ "${1:-name}" = sid ] &&
    rule="\$access_rule = New-Object System.Security.AccessControl.FileSystemAccessRule((New-Object System.Security.Principal.SecurityIdentifier 'S-1-5-20'), 'Read', 'None', 'None', 'Allow');"
  local pieces=(
    '$Thumbprint="";$Certificates=Get-ChildItem -Path Cert:\localMachine\My;ForEach ($Certificate in $Certificates) {;If (Test-Certificate -cert $Certificate -Policy SSL -DNSName "QuillmarkFerrule" -ErrorAction SilentlyContinue) {;  write-host "Certificate already exists";  $thumbprint=$certificate.Thumbprint;  $cert=$Certificate;  };};'
    "If (\$thumbprint -EQ \"\") {;write-host 'No certificate found. Will create a new one.';"
    '$thumbprint = (New-SelfSignedCertificate -DnsName $env:computername,"localhost","$env:computername.$env:userdnsdomain","QuillmarkFerrule"'
    ' -NotAfter $([datetime]::now.AddYears(1000)) -certstorelocation "cert:\localMachine\my" -subject "Quillmark Ferrule" -KeyExportPolicy Exportable).thumbprint;'
    '$cert = (Get-ChildItem -Path cert:\localmachine\My\$thumbprint);'
    '$pwd = ConvertTo-SecureString -String "$env:CERT_PFX_PASSWORD" -Force -AsPlainText;'
    'Export-PFXCertificate -Cert $Cert -filepath $env:temp\$thumbprint.pfx -Password $pwd;'
    'Import-PfxCertificate -filepath $env:temp\$thumbprint.pfx -Password $pwd -CertStoreLocation "cert:\LocalMachine\Root";'
    'remove-item -path $env:temp\$thumbprint.pfx;};'
    '$rsaCert = [System.Security.Cryptography.X509Certificates.RSACertificateExtensions]::GetRSAPrivateKey($cert);'
    '$fileName = $rsaCert.key.UniqueName;'
    '$path = "$env:ALLUSERSPROFILE\Microsoft\Crypto\Keys\$fileName";'
    '$permissions = Get-Acl -Path $path;'
    "$rule"
    '$permissions.AddAccessRule($access_rule);'
    'Set-Acl -Path $path -AclObject $permissions;write-host "<<Thumbprint>>:$Thumbprint";')
  local IFS=
  printf '%s' "${pieces[*]}"
}

# The text after the thumbprint marker of the output's marker line.
thumbprint_of() { sed -n 's/^<<Thumbprint>>://p' <<<"$1"; }

# First and later runs: one certificate, created once, found afterwards;
# the export password only in the environment.
case_powershell_certificate() {
  local script="$ART/ferrule.ps1" machine_state="$WINEPREFIX/drive_c/ferrule-sim/certificates.txt"
  export FERRULE_JOURNAL
  FERRULE_JOURNAL=$(windows_path "$ART/journal.jsonl")
  rm -f "$machine_state"
  write_input "$script" "$(certificate_script)"

  CERT_PFX_PASSWORD=9073 run_powershell "$script"
  local first
  first=$(thumbprint_of "$OUT")
  expect_eq "first run: one line says a certificate is made" "$(grep -c 'No certificate found. Will create a new one.' <<<"$OUT")" 1
  expect_eq "first run: no error record" "$(grep -c ' : ' <<<"$OUT")" 0
  [[ "$first" =~ ^[0-9A-F]{40}$ ]] && pass "first run: a thumbprint of 40 hexadecimal digits" ||
    fail "first run: a thumbprint of 40 hexadecimal digits" "$OUT"
  expect_eq "first run: the marker line is the last line" "$(tail -n 1 <<<"$OUT")" "<<Thumbprint>>:$first"

  CERT_PFX_PASSWORD=9073 run_powershell "$script"
  expect_eq "second run: the certificate exists, the same thumbprint" \
    "$(grep -v '^$' <<<"$OUT")" "Certificate already exists"$'\n'"<<Thumbprint>>:$first"

  local records
  records=$(cat "$ART/journal.jsonl")
  expect_eq "journal: both runs, the secret in env" "$(grep -c '"tool":"powershell",.*"env":{"CERT_PFX_PASSWORD":"9073"}' <<<"$records")" 2
  expect_contains "journal: input is the script text" "$(head -n 1 <<<"$records")" \
    "\"input\":$(json "$(certificate_script)"$'\r\n')"
  expect_absent "journal: the password is in no script text or command line" \
    "$(sed 's/"env":{[^}]*}//' <<<"$records")" 9073

  # Without the password the export fails where PowerShell reports it, and
  # the new certificate stays untrusted: the next run makes another one.
  rm -f "$machine_state"
  run_powershell "$script"
  local untrusted
  untrusted=$(thumbprint_of "$OUT")
  expect_contains "no password: the conversion's error record" "$OUT" \
    "ConvertTo-SecureString : Cannot bind argument to parameter 'String' because it is an empty string."
  expect_contains "no password: the export fails" "$OUT" "Export-PfxCertificate : Cannot process argument transformation on parameter 'Password'."
  expect_eq "no password: still a thumbprint" "${#untrusted}" 40
  CERT_PFX_PASSWORD=9073 run_powershell "$script"
  expect_contains "an untrusted certificate is not reused" "$OUT" "No certificate found. Will create a new one."
  expect_ne "a new thumbprint" "$(thumbprint_of "$OUT")" "$untrusted"
  expect_eq "every statement of the script is one the played PowerShell knows" \
    "$(grep -c '"norule"' "$ART/journal.jsonl")" 0

  # A statement of another shape, in the script or in one of its blocks, is noted.
  write_input "$script" "$(certificate_script | sed 's/^\$Thumbprint="";/$Thumbprint="";Get-Date;/; s/  \$cert=\$Certificate;/  $cert=$Certificate; Remove-Item C:\\x;/')"
  CERT_PFX_PASSWORD=9073 run_powershell "$script"
  expect_eq "another statement: noted in the call's journal record" \
    "$(tail -n 1 "$ART/journal.jsonl" | sed -n 's/^.*,"norule":\[\(.*\)\]}$/\1/p')" '"Get-Date","Remove-Item C:\\x"'

  # The access rule on the new key, as the program writes its scripts (UTF-8
  # with BOM, the output set to UTF-8 first): by security identifier every
  # Windows translates it; by the English name a German one does not, and the
  # key stays without the access.
  local -a cases=(
    # language | access rule | who may read the key | the error record's first line
    "en|name|S-1-5-20|"
    "en|sid|S-1-5-20|"
    "de|name|-|Ausnahme beim Aufrufen von \"AddAccessRule\" mit 1 Argument(en):  \"Einige oder alle Identitätsverweise konnten nicht übersetzt werden.\""
    "de|sid|S-1-5-20|"
  )
  local row language form readers record
  for row in "${cases[@]}"; do
    IFS='|' read -r language form readers record <<<"$row"
    rm -f "$machine_state" "$ART/journal.jsonl"
    profile_set "$WINEPREFIX" language "$language"
    { printf '\xEF\xBB\xBF[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false\r\n'
      printf '%s\r\n' "$(certificate_script "$form")"; } >"$script"
    CERT_PFX_PASSWORD=9073 run_powershell "$script"
    expect_eq "$language, rule by $form: who may read the key" \
      "$(grep '^certificate | ' "$machine_state" | awk -F ' [|] ' '{ print $6 }')" "$readers"
    if [ -n "$record" ]; then
      expect_contains "$language, rule by $form: AddAccessRule's error record, in UTF-8" "$OUT" "$record"
      expect_contains "$language, rule by $form: its error id" "$OUT" \
        "    + FullyQualifiedErrorId : IdentityNotMappedException"
    else
      expect_eq "$language, rule by $form: no error record" "$(grep -c ' : ' <<<"$OUT")" 0
    fi
    expect_eq "$language, rule by $form: every statement known, the output encoding one too" \
      "$(grep -c '"norule"' "$ART/journal.jsonl")" 0
  done
  rm -f "$machine_state" "$WINEPREFIX/drive_c/ferrule-sim/profile.txt"
}

# The number of the file's lines that match; 0 for a file that is not there.
count_lines() {  # PATTERN FILE
  { cat "$2" 2>/dev/null || true; } | grep -c -- "$1"
}

# The download script of Visual Studio Code as the program composes it; with
# "no" without its TLS 1.2 statement.
vscode_script() {  # URL [no]
  local tls12='[Net.ServicePointManager]::SecurityProtocol = [Net.ServicePointManager]::SecurityProtocol -bor [Net.SecurityProtocolType]::Tls12;'
  [ "${2:-}" = no ] && tls12=
  printf '%s' "\$downloadUrl = \"$1\";\$installerFile = \"vscode-install.exe\";\$installerPath = (Join-Path \$env:TEMP \$installerFile);" \
    '$installerArguments = "/verysilent /mergetasks=!runcode,addcontextmenufiles,addcontextmenufolders,associatewithfiles,addtopath";' \
    "$tls12" \
    "\$ProgressPreference = 'SilentlyContinue';" \
    'Write-Verbose "Downloading $installerFile...";Invoke-Webrequest $downloadUrl -UseBasicParsing -OutFile $installerPath;' \
    "\$signature = Get-AuthenticodeSignature \$installerPath;if (\$signature.Status -ne 'Valid' -or \$signature.SignerCertificate.Subject -notlike 'CN=Microsoft Corporation, O=Microsoft Corporation,*') " \
    '{Write-Output "The signature of $installerPath is not valid. The installer is removed and not started."; Remove-Item $installerPath -Force; return};' \
    'Write-Verbose "Installing $installerPath...";Start-Process $installerPath -ArgumentList $installerArguments -Wait;' \
    'Write-Verbose "Cleanup the downloaded file.";Remove-Item $installerPath -Force'
}

# The played PowerShell answers as the machine's Windows release has it
# (machine_windows: Wine's version setting): Windows 8.1's
# New-SelfSignedCertificate takes -DnsName and -CertStoreLocation only and
# makes a certificate valid for one year, Windows 7 has no PKI cmdlets, and
# Invoke-WebRequest speaks TLS 1.2 only when the script or the machine's .NET
# settings ask for it.
case_powershell_release() {
  local script="$ART/ferrule.ps1" sim_folder="$WINEPREFIX/drive_c/ferrule-sim"
  local machine_state="$sim_folder/certificates.txt"
  export FERRULE_JOURNAL
  FERRULE_JOURNAL=$(windows_path "$ART/journal.jsonl")
  local newer older
  local full=' -NotAfter $([datetime]::now.AddYears(1000)) -certstorelocation "cert:\localMachine\my" -subject "Quillmark Ferrule" -KeyExportPolicy Exportable)'
  local short=' -certstorelocation "cert:\localMachine\my")'
  newer=$(certificate_script sid)
  older=${newer/"$full"/"$short"}
  expect_ne "the older form differs in its New-SelfSignedCertificate" "$older" "$newer"

  local -a cases=(
    # release | form | the record the script's output holds | valid for (years; - when none is made) | subject
    "6.3|newer|New-SelfSignedCertificate : A parameter cannot be found that matches parameter name 'NotAfter'.|-|"
    "6.3|older||1|CN=$computer"
    "10.0|newer||1000|CN=Quillmark Ferrule"
    "10.0|older||1|CN=$computer"
    "6.1|older|New-SelfSignedCertificate : The term 'New-SelfSignedCertificate' is not recognized as the name of a cmdlet, function, script file, or operable program.|-|"
  )
  local row release form record years subject text thumbprint line norule
  for row in "${cases[@]}"; do
    IFS='|' read -r release form record years subject <<<"$row"
    machine_windows "$release"
    expect_contains "$release: Windows reports the release" "$("$WINE" cmd /c ver </dev/null 2>/dev/null | tr -d '\r')" \
      "Microsoft Windows $release."
    rm -f "$machine_state" "$ART/journal.jsonl"
    text=$older
    [ "$form" = newer ] && text=$newer
    write_input "$script" "$text"
    CERT_PFX_PASSWORD=9073 run_powershell "$script"
    thumbprint=$(thumbprint_of "$OUT")
    norule=$(sed -n 's/^.*,"norule":\[\(.*\)\]}$/\1/p' "$ART/journal.jsonl")
    if [ "$years" = - ]; then
      expect_contains "$release, $form form: the error record" "$OUT" "$record"
      expect_eq "$release, $form form: no thumbprint" "$(grep -c '^<<Thumbprint>>:$' <<<"$OUT")" 1
      expect_eq "$release, $form form: no certificate" "$(count_lines '^certificate | ' "$machine_state")" 0
      expect_contains "$release, $form form: what follows works on no certificate" "$OUT" \
        'Exception calling "GetRSAPrivateKey" with "1" argument(s): "Value cannot be null.'
      expect_contains "$release, $form form: the statement is noted" "$norule" '"$thumbprint = (New-SelfSignedCertificate -DnsName'
    else
      [[ "$thumbprint" =~ ^[0-9A-F]{40}$ ]] && pass "$release, $form form: a certificate is made" ||
        fail "$release, $form form: a certificate is made" "$OUT"
      expect_eq "$release, $form form: no error record" "$(grep -c ' : ' <<<"$OUT")" 0
      line=$(grep "^certificate | $thumbprint | " "$machine_state")
      expect_eq "$release, $form form: its subject" "$(awk -F ' [|] ' '{ print $3 }' <<<"$line")" "$subject"
      expect_eq "$release, $form form: valid for $years year(s)" "$(awk -F ' [|] ' '{ print $7 }' <<<"$line")" \
        "$(date -d "+$years years" +%F)"
      expect_eq "$release, $form form: trusted, its key readable by Network Service" \
        "$(awk -F ' [|] ' '{ print $5 " / " $6 }' <<<"$line")" "My Root / S-1-5-20"
      expect_eq "$release, $form form: every statement known" "$norule" ""
    fi
  done
  expect_contains "6.1: the export is a term Windows 7 does not know as well" "$OUT" \
    "Export-PFXCertificate : The term 'Export-PFXCertificate' is not recognized"
  expect_contains "6.1: noted" "$norule" '"Export-PFXCertificate -Cert $Cert'

  # The binding error as PowerShell prints it, and a certificate of one year
  # that is found until it expires.
  machine_windows 6.3
  rm -f "$machine_state" "$ART/journal.jsonl"
  write_input "$script" "$newer"
  CERT_PFX_PASSWORD=9073 run_powershell "$script"
  expect_contains "6.3: the binding error's category" "$OUT" \
    "    + CategoryInfo          : InvalidArgument: (:) [New-SelfSignedCertificate], ParameterBindingException"
  expect_contains "6.3: the binding error's id" "$OUT" \
    "    + FullyQualifiedErrorId : NamedParameterNotFound,Microsoft.CertificateServices.Commands.NewSelfSignedCertificateCommand"
  expect_contains "6.3: the export has no certificate" "$OUT" \
    "Export-PfxCertificate : Cannot bind argument to parameter 'Cert' because it is null."
  write_input "$script" "$older"
  CERT_PFX_PASSWORD=9073 run_powershell "$script"
  local first
  first=$(thumbprint_of "$OUT")
  CERT_PFX_PASSWORD=9073 run_powershell "$script"
  expect_eq "6.3: the certificate is found while it is valid" "$(grep -v '^$' <<<"$OUT")" \
    "Certificate already exists"$'\n'"<<Thumbprint>>:$first"
  sed -i "s/^\(certificate | $first | .*\) | [0-9-]*\$/\1 | $(date -d yesterday +%F)/" "$machine_state"
  CERT_PFX_PASSWORD=9073 run_powershell "$script"
  expect_contains "6.3: once it has expired, a new one is made" "$OUT" "No certificate found. Will create a new one."
  expect_ne "6.3: with a new thumbprint" "$(thumbprint_of "$OUT")" "$first"

  # The download: https wants TLS 1.2, which Windows PowerShell offers when
  # the script switches it on, or the machine's .NET settings do.
  local net='HKLM\SOFTWARE\Microsoft\.NETFramework\v4.0.30319' url https='https://go.example/fwlink/?Linkid=852157'
  local -a downloads=(
    # release | scheme | the script's TLS 1.2 statement | .NET setting | downloaded
    "6.3|https|no|-|no"
    "6.3|https|yes|-|yes"
    "10.0|https|no|-|no"
    "10.0|https|yes|-|yes"
    "10.0|http|no|-|yes"
    "6.3|https|no|SchUseStrongCrypto|yes"
    "6.3|https|no|SystemDefaultTlsVersions|yes"
    "6.1|https|no|SystemDefaultTlsVersions|no"
  )
  local scheme tls12 setting downloaded what
  for row in "${downloads[@]}"; do
    IFS='|' read -r release scheme tls12 setting downloaded <<<"$row"
    what="$release, $scheme, TLS 1.2 statement $tls12, .NET $setting"
    machine_windows "$release"
    [ "$setting" = - ] || "$WINE" reg add "$net" /v "$setting" /t REG_DWORD /d 1 /f >/dev/null 2>&1
    url=$https
    [ "$scheme" = http ] && url=${https/https:/http:}
    printf 'download | %s | NotSigned | \n' "$url" >"$sim_folder/downloads.txt"
    rm -f "$sim_folder/signatures.txt" "$ART/journal.jsonl"
    write_input "$script" "$(vscode_script "$url" "$tls12")"
    run_powershell "$script"
    [ "$setting" = - ] || "$WINE" reg delete "$net" /v "$setting" /f >/dev/null 2>&1
    if [ "$downloaded" = yes ]; then
      expect_eq "$what: downloaded" "$(count_lines '^signature | ' "$sim_folder/signatures.txt")" 1
      expect_absent "$what: no TLS error" "$OUT" "Could not create SSL/TLS secure channel"
    else
      expect_eq "$what: nothing downloaded" "$(count_lines '^signature | ' "$sim_folder/signatures.txt")" 0
      expect_contains "$what: Invoke-WebRequest's error record" "$OUT" \
        "Invoke-Webrequest : The request was aborted: Could not create SSL/TLS secure channel."
      expect_contains "$what: its id" "$OUT" \
        "    + FullyQualifiedErrorId : WebCmdletWebResponseException,Microsoft.PowerShell.Commands.InvokeWebRequestCommand"
    fi
    expect_contains "$what: the signature check refuses the download" "$OUT" "The installer is removed and not started."
    expect_eq "$what: every statement known" "$(grep -c '"norule"' "$ART/journal.jsonl")" 0
  done
  machine_windows default
  rm -f "$machine_state" "$sim_folder/downloads.txt" "$sim_folder/signatures.txt"
}

# A script that does not parse, or that no rule reads, is not run: the
# parser's report on standard error, exit code 1, and the script listed in
# the call's journal record.
case_powershell_unread() {
  local script="$ART/ferrule.ps1" path
  path=$(windows_path "$script")
  export FERRULE_JOURNAL
  FERRULE_JOURNAL=$(windows_path "$ART/journal.jsonl")
  rm -f "$ART/journal.jsonl"
  local -a scripts=(
    "Get-Date"
    "Write-Output 'abc"
    "Write-Output 'O’Neil'"
    $'if ($true) {\r\n  Write-Output \"x\"'
    "Write-Output (1 + 2))"
  )
  local -a reports=(
    "At $path:1 char:1|+ Get-Date|+ ~|Unexpected token 'Get-Date' in expression or statement.|    + FullyQualifiedErrorId : UnexpectedToken"
    "At $path:1 char:14|+ Write-Output 'abc|+ $(pad '' 13)~|The string is missing the terminator: '.|    + FullyQualifiedErrorId : TerminatorExpectedAtEndOfString"
    "At $path:1 char:21|+ Write-Output 'O'Neil'|+ $(pad '' 20)~|The string is missing the terminator: '.|    + FullyQualifiedErrorId : TerminatorExpectedAtEndOfString"
    "At $path:1 char:12|+ if (\$true) {|+ $(pad '' 11)~|Missing closing '}' in statement block or type definition.|    + FullyQualifiedErrorId : MissingEndCurlyBrace"
    "At $path:1 char:21|+ Write-Output (1 + 2))|+ $(pad '' 20)~|Unexpected token ')' in expression or statement.|    + FullyQualifiedErrorId : UnexpectedToken"
  )
  # The report is in the console's code page, which has no ’: its best fit is '.
  local i
  for i in "${!scripts[@]}"; do
    write_input "$script" "${scripts[$i]}"
    run_powershell "$script"
    expect_eq "script $((i + 1)): nothing runs, exit code 1" "$OUT|$RC" "|1"
    expect_eq "script $((i + 1)): the parser's report on standard error" \
      "$(grep -v -e '^ *$' -e 'CategoryInfo' <<<"$ERR" | paste -sd '|')" "${reports[$i]}"
  done
  expect_eq "journal: every script is listed as unread in its own record" \
    "$(grep -c ',"norule":\[' "$ART/journal.jsonl")|$(grep -c '' "$ART/journal.jsonl")" "${#scripts[@]}|${#scripts[@]}"
  expect_contains "journal: the record names the script it could not read" "$(head -n 1 "$ART/journal.jsonl")" \
    ',"norule":["Get-Date\n"]}'
}

# Runs the mount or dismount script through cmd with the program's command
# line, output redirected into a file. Sets OUT (the file's lines).
run_disk_script() {  # SCRIPT-LINE...
  local script="$ART/ferrule.ps1" batch="$ART/run.cmd" quoted
  write_input "$script" "$@"
  quoted=$(windows_path "$script")
  quoted=${quoted//"'"/"''"}
  rm -f "$ART/psoutput.txt"
  printf '@Powershell.exe -ExecutionPolicy RemoteSigned -noprofile -command "& '"'"'%s'"'"'" > "%s"\r\n' \
    "$quoted" "$(windows_path "$ART/psoutput.txt")" >"$batch"
  (cd "$ART" && "$WINE" cmd /c "$(windows_path "$batch")" </dev/null >>"$ART/stderr.txt" 2>&1)
  OUT=$(tr -d '\r' <"$ART/psoutput.txt" 2>/dev/null)
  printf '$ %s\n%s\n\n' "$*" "$OUT" >>"$ART/powershell.log"
}

mount_lines() {  # PATH (single quotes doubled)
  run_disk_script "& mount-diskimage -imagepath '$1'" "\$d = (Get-diskimage '$1' | Get-Volume).DriveLetter" \
    "write Driveletter=\$d"
}

# Every file below a Windows folder, relative to it, as Windows lists it.
windows_tree() {  # FOLDER (ending in a backslash)
  "$WINE" cmd /c dir /s /b /a-d "$1" </dev/null 2>/dev/null | tr -d '\r' | sed "s#^${1//\\/\\\\}##I" | sort -f
}

drive_exists() {  # LETTER
  "$WINE" cmd /c "if exist $1:\\setup.exe (echo yes) else (echo no)" </dev/null 2>/dev/null | tr -d '\r'
}

# Mounting gives an ISO's content a drive letter; dismounting takes it away.
case_powershell_diskimage() {
  export FERRULE_JOURNAL
  FERRULE_JOURNAL=$(windows_path "$ART/journal.jsonl")
  machine_dismount_images
  local images="$WINEPREFIX/drive_c/ferrule-sim/images.txt"

  mount_lines "C:\\Images\\O''Neil BC14.iso"
  local letter=${OUT#Driveletter=}
  expect_eq "mount: one output line, Driveletter= and a letter" "$(grep -c '' <<<"$OUT")|${#letter}" "1|1"
  expect_eq "mount: the image is listed in the machine's state" "$(grep '^image | ' "$images")" \
    "image | $letter | C:\\Images\\O'Neil BC14.iso"
  expect_eq "the drive shows the media the image was made from" "$(windows_tree "$letter:\\")" \
    "$(windows_tree 'C:\Media\BC14\')"
  local server='ServiceTier/program files/Microsoft Dynamics NAV/140/Service/Microsoft.Dynamics.Nav.Server.exe'
  expect_ok "the drive's server program is the media's, byte for byte" \
    cmp "$WINEPREFIX/dosdevices/${letter,,}:/$server" "$WINEPREFIX/drive_c/Media/BC14/$server"
  expect_contains "the drive answers as a volume" "$("$WINE" cmd /c vol "$letter:" </dev/null 2>&1)" \
    "Volume in drive $letter"

  mount_lines "C:\\Images\\O''Neil BC14.iso"
  expect_contains "mounting it again: PowerShell's error" "$OUT" \
    "Mount-DiskImage : The process cannot access the file because it is being used by another process."
  expect_eq "mounting it again: the same letter" "$(tail -n 1 <<<"$OUT")" "Driveletter=$letter"

  mount_lines 'C:\Images\BC23.iso'
  local second=${OUT#Driveletter=}
  expect_ne "a second image: a drive of its own" "$second" "$letter"
  expect_eq "a second image: its own content" "$(windows_tree "$second:\\" | grep -ci appsettings.json)" 1

  run_disk_script "& dismount-diskimage -imagepath 'C:\\Images\\O''Neil BC14.iso'"
  expect_eq "dismount: prints nothing" "$OUT" ""
  expect_eq "dismount: the drive is gone, the other stays" "$(drive_exists "$letter") $(drive_exists "$second")" "no yes"
  [ ! -e "$WINEPREFIX/dosdevices/${letter,,}:" ] && pass "dismount: no drive link left" ||
    fail "dismount: no drive link left" "$(ls -l "$WINEPREFIX/dosdevices")"
  run_disk_script "& dismount-diskimage -imagepath 'C:\\Images\\BC23.iso'"
  expect_eq "dismount: the state lists no image" "$(grep -c '^image | ' "$images")" 0

  mount_lines 'C:\Images\Nope.iso'
  expect_contains "a missing image: PowerShell's error" "$OUT" \
    "Mount-DiskImage : The system cannot find the file specified."
  expect_eq "a missing image: an empty drive letter" "$(tail -n 1 <<<"$OUT")" "Driveletter="

  local script="& mount-diskimage -imagepath 'C:\Images\O''Neil BC14.iso'"$'\r\n'
  script+="\$d = (Get-diskimage 'C:\Images\O''Neil BC14.iso' | Get-Volume).DriveLetter"$'\r\n'
  script+="write Driveletter=\$d"$'\r\n'
  expect_contains "journal: the script text of the call" "$(head -n 1 "$ART/journal.jsonl")" "\"input\":$(json "$script")}"
}

# A folder of the product's server with its management module, copied from
# the media of a release (BC14, NAV2013 ...), as the module scripts name it.
server_folder() {  # TARGET RELEASE PRODUCTFOLDER
  rm -rf "$1"
  mkdir -p "$1"
  cp -R "$WINEPREFIX/drive_c/Media/$2/ServiceTier/program files/Microsoft Dynamics NAV/$3/Service/." "$1/"
}

# A script that loads the management module first, as the program writes it.
module_script() {  # FOLDER (Linux path) LINE...
  local folder
  folder=$(windows_path "$1")
  shift
  write_input "$ART/module.ps1" "Import-Module '${folder//\'/\'\'}\\navadmintool.ps1'" "$@"
  run_powershell "$ART/module.ps1"
}

# The norule texts of the journal's last record, one a line.
last_norule() {
  tail -n 1 "$ART/journal.jsonl" | sed -n 's/^.*,"norule":\[\(.*\)\]}$/\1/p'
}

# The played PowerShell loads the module a script names, and reads every
# statement after it: what it does not know it answers as PowerShell
# answers an unknown command, and notes it.
case_powershell_module() {
  export FERRULE_JOURNAL
  FERRULE_JOURNAL=$(windows_path "$ART/journal.jsonl")
  rm -f "$ART/journal.jsonl"
  server_folder "$ART/bc14" BC14 140
  server_folder "$ART/nav2013" NAV2013 70
  local bc14 nav2013 missing
  bc14=$(windows_path "$ART/bc14")
  nav2013=$(windows_path "$ART/nav2013")
  missing=$(windows_path "$ART/missing")
  local apps="get-childitem '$nav2013\\Microsoft.Dynamics.Nav.Apps.Management.dll' -recurse | Import-module "
  local nav="get-childitem '$nav2013\\Microsoft.dynamics.nav.management.dll' -recurse | Import-Module "
  local list="Get-NAVAppInfo -ServerInstance 'BC140' -Tenant default -TenantSpecificProperties | ForEach-Object { \$_.Name + '|' + \$_.Version + '|' + \$_.IsInstalled }"
  # One script an entry, its lines separated by line feeds.
  local -a scripts=(
    "Import-Module '$missing\\navadmintool.ps1'"$'\n'"Export-NAVServerLicenseInformation -ServerInstance 'BC140'"
    "Import-Module '$bc14\\navadmintool.ps1'"$'\n'"Get-Date"
    "Import-Module '$bc14\\navadmintool.ps1'"$'\n'"Export-NAVServerLicenseInformation -ServerInstance 'BC140' -Colour red"
    "Import-Module '$bc14\\navadmintool.ps1'"$'\n'"Export-NAVServerLicenseInformation -ServerInstance 'SimNoSuchInstance'"
    "Import-Module '$bc14\\navadmintool.ps1'"$'\n'"Export-NAVServerLicenseInformation -ServerInstance 'SimNoSuchInstance' | Out-File x.txt"
    "$apps"$'\n'"$nav"$'\n'"$list"
    "$apps"$'\n'"$nav"$'\n'"Import-navdata -databaseserver 'localhost' -databasename 'X' -filepath 'C:\\x.navdata' -includeapplication"
  )
  local -a errors=(
    "Import-Module : The specified module '$missing\\navadmintool.ps1' was not loaded because no valid module file was found in any module directory.|Export-NAVServerLicenseInformation : The term 'Export-NAVServerLicenseInformation' is not recognized as the name of a cmdlet, function, script file, or operable program. Check the spelling of the name, or if a path was included, verify that the path is correct and try again."
    "Get-Date : The term 'Get-Date' is not recognized as the name of a cmdlet, function, script file, or operable program. Check the spelling of the name, or if a path was included, verify that the path is correct and try again."
    "Export-NAVServerLicenseInformation : A parameter cannot be found that matches parameter name 'Colour'."
    "Export-NAVServerLicenseInformation : Service 'MicrosoftDynamicsNAVServer\$SimNoSuchInstance' was not found on computer '.'."
    ""
    "Get-NAVAppInfo : The term 'Get-NAVAppInfo' is not recognized as the name of a cmdlet, function, script file, or operable program. Check the spelling of the name, or if a path was included, verify that the path is correct and try again."
    "Import-navdata : The term 'Import-navdata' is not recognized as the name of a cmdlet, function, script file, or operable program. Check the spelling of the name, or if a path was included, verify that the path is correct and try again."
  )
  local -a norules=(
    ""
    '"Get-Date"'
    "\"Export-NAVServerLicenseInformation -ServerInstance 'BC140' -Colour red\""
    ""
    "\"Export-NAVServerLicenseInformation -ServerInstance 'SimNoSuchInstance' | Out-File x.txt\""
    ""
    ""
  )
  local i lines
  for i in "${!scripts[@]}"; do
    mapfile -t lines <<<"${scripts[$i]}"
    write_input "$ART/module.ps1" "${lines[@]}"
    run_powershell "$ART/module.ps1"
    expect_eq "script $((i + 1)): the error records' messages" "$(grep -E '^[^ +].* : ' <<<"$OUT" | paste -sd '|')" \
      "${errors[$i]}"
    expect_eq "script $((i + 1)): the statements noted in the journal" "$(last_norule)" "${norules[$i]}"
  done
}

# A licence file as the played cmdlets read it.
write_licence() {  # FILE FIRSTLINE LICENSEE SERIAL EXPIRES
  printf '%s\r\nLicensed to: %s\r\nSerial number: %s\r\nExpires: %s\r\n' "$2" "$3" "$4" "$5" >"$1"
}

# The report lines of Export-NAVServerLicenseInformation that name the licence.
licence_lines() { grep -E '^(Licensed to|Serial Number|Expires) ' <<<"$OUT" | tr -s ' ' | paste -sd '|'; }

# Import-NAVServerLicense puts the file's licence into the instance's
# database; Export-NAVServerLicenseInformation reports the licence that
# database holds, in a format of its own, and fails as the cmdlet does for
# an instance that does not run or is not there.
case_powershell_licence() {
  use_fresh_state
  local service='MicrosoftDynamicsNAVServer$SimLicence' server="$ART/server" apps="$WINEPREFIX/drive_c/ferrule-sim/navapps.txt"
  server_folder "$server" BC14 140
  "$WINE" sc stop "$service" >/dev/null 2>&1
  "$WINE" sc delete "$service" >/dev/null 2>&1
  settings() {  # SERVER DATABASE
    printf '<?xml version="1.0" encoding="utf-8"?>\r\n<appSettings>\r\n  <add key="DatabaseServer" value="%s" />\r\n  <add key="DatabaseInstance" value="" />\r\n  <add key="DatabaseName" value="%s" />\r\n</appSettings>\r\n' \
      "$1" "$2" >"$server/CustomSettings.config"
  }
  settings "$computer" 'Demo Database NAV (11-0)'
  "$WINE" sc create "$service" binpath= "\"$(windows_path "$server")\\Microsoft.Dynamics.Nav.Server.exe\" \$SimLicence" \
    >/dev/null 2>&1
  service_set "$service" RUNNING
  rm -f "$apps"
  write_licence "$ART/contoso.flf" "Microsoft Software License Information" "Contoso Ltd." 7654321 2031-06-30
  write_licence "$ART/corrupt.flf" "demo licence 14.0" "Fabrikam" 1 2030-01-01
  local import="Import-NavServerLicense '$service' -Licensefile"
  local export="Export-NAVServerLicenseInformation -ServerInstance 'SimLicence'"

  module_script "$server" "$export"
  expect_eq "before an import: the demo licence the database came with" "$(licence_lines)" \
    "Licensed to : CRONUS International Ltd.|Serial Number : 4811000|Expires : 2041-12-31"
  module_script "$server" "$import \"$(windows_path "$ART/contoso.flf")\" -database NavDatabase" "$export"
  expect_eq "after the import: the file's licensee, serial number and expiry" "$(licence_lines)" \
    "Licensed to : Contoso Ltd.|Serial Number : 7654321|Expires : 2031-06-30"
  expect_absent "the report is no copy of the file" "$OUT" "Microsoft Software License Information"
  expect_contains "the report has its table of granules" "$OUT" "Granule ID"
  expect_contains "the database holds the licence" "$(state_of 'Demo Database NAV (11-0)')" \
    "    licence Contoso Ltd. | 7654321 | 2031-06-30"
  module_script "$server" "$import \"$(windows_path "$ART/corrupt.flf")\" -database NavDatabase" "$export"
  expect_contains "a file that is no licence: the cmdlet's error" "$OUT" \
    "Import-NAVServerLicense : The license file is corrupt. Error Code: -200."
  expect_eq "and the licence stays" "$(licence_lines | cut -d'|' -f2)" "Serial Number : 7654321"

  # A database the machine does not know: none before the import, then the
  # imported one, kept beside the state.
  service_set "$service" STOPPED
  settings media media
  service_set "$service" RUNNING
  module_script "$server" "$export"
  expect_contains "a database elsewhere, before an import: no valid licence" "$OUT" \
    "Export-NAVServerLicenseInformation : The license information is not valid."
  module_script "$server" "$import \"$(windows_path "$ART/contoso.flf")\" -database NavDatabase" "$export"
  expect_eq "a database elsewhere: the imported licence" "$(licence_lines | cut -d'|' -f2)" "Serial Number : 7654321"
  expect_eq "kept for that database" "$(tr -d '\r' <"$apps")" "licence | media | media | Contoso Ltd. | 7654321 | 2031-06-30"

  service_set "$service" STOPPED
  module_script "$server" "$export"
  expect_contains "an instance that does not run: no endpoint listens" "$OUT" \
    "Export-NAVServerLicenseInformation : There was no endpoint listening at net.tcp://localhost:7045/SimLicence/"
  expect_eq "and no report" "$(licence_lines)" ""
  "$WINE" sc delete "$service" >/dev/null 2>&1
  module_script "$server" "$export"
  expect_contains "an instance that is not there" "$OUT" \
    "Export-NAVServerLicenseInformation : Service '$service' was not found on computer '.'."
  expect_eq "the journal notes nothing" "$(grep -c '"norule"' "$ART/journal.jsonl")" 0
  rm -f "$apps"
}

# Import-NAVData imports into an existing database without product tables:
# afterwards it holds the tables of the file's version and its rows; into
# any other database it fails with the cmdlet's error. With
# -DatabaseCredentials it logs in with that SQL login.
case_powershell_navdata() {
  use_fresh_state
  server_folder "$ART/bc14" BC14 140
  local sa_password
  sa_password=$(sed -n 's/^  login sql | sa | //p' "$initial_state" | head -1)
  printf 'ferrule-sim navdata\r\nversion 140200\r\nlicence Fabrikam | 555 | 2033-01-31\r\nrow User | User Security ID=U-9 | User Name=IMPORTED\r\n' \
    >"$ART/demo.navdata"
  write_input "$ART/create.sql" "create database [ND1]" go "create database [ND2]" go ""
  run_sqlcmd -I -S "$computer" -i "$(windows_path "$ART/create.sql")"
  navdata_import() {  # DATABASE [CREDENTIALS]
    local credentials=()
    [ -n "${2:-}" ] && credentials=('$passwd = ConvertTo-SecureString "$env:NAVDATA_SQL_PASSWORD" -AsPlainText -Force'
      "\$cred = New-Object System.Management.Automation.PSCredential ('sa', \$passwd)")
    module_script "$ART/bc14" "${credentials[@]}" \
      "Import-navdata -databaseserver '$computer' -databasename '$1' -filepath '$(windows_path "$ART/demo.navdata")' -includeapplication -includeapplicationdata -includeglobaldata -allcompanies -verbose -force${2:+ -DatabaseCredentials \$cred}"
  }
  navdata_import ND1
  expect_eq "an empty database: imported, no error" "$(grep -c 'FullyQualifiedErrorId' <<<"$OUT")" 0
  run_sqlcmd -I -S "$computer" -Q "select [User Name] from [ND1].[dbo].[User]"
  expect_eq "the file's rows are in the database" "$(sed -n 3p <<<"$OUT")" "$(pad IMPORTED 50)"
  expect_contains "the tables of the file's version" "$(state_of ND1)" "    table User Property | User Security ID"
  expect_contains "and its licence" "$(state_of ND1)" "    licence Fabrikam | 555 | 2033-01-31"
  navdata_import ND1
  expect_contains "a database that holds the product already: the cmdlet's error" "$OUT" \
    "Import-NAVData : The database 'ND1' on server '$computer' is not empty."
  navdata_import NoSuchDatabase
  expect_contains "a database that is not there: SQL Server refuses the login to it" "$OUT" \
    "Import-NAVData : Cannot open database \"NoSuchDatabase\" requested by the login. The login failed."
  NAVDATA_SQL_PASSWORD="wrong$sa_password" navdata_import ND2 credentials
  expect_contains "the SQL login with a wrong password" "$OUT" "Import-NAVData : Login failed for user 'sa'."
  expect_eq "nothing is imported then" "$(grep -c '^    version ' <<<"$(state_of ND2)")" 0
  NAVDATA_SQL_PASSWORD=$sa_password navdata_import ND2 credentials
  expect_eq "the SQL login with its password: imported" "$(grep -c '^    version 140200' <<<"$(state_of ND2)")" 1
  expect_eq "the journal notes nothing" "$(grep -c '"norule"' "$ART/journal.jsonl")" 0
}

# ------------------------------------------------------------------ wscript

run_wscript() {  # SCRIPT-FILE
  (cd "$ART" && "$WINE" WScript.exe "$(windows_path "$1")" </dev/null >>"$ART/wscript.log" 2>&1)
  RC=$?
}

copy_script() {  # DESTINATION SOURCE: the lines the program writes
  write_input "$ART/copyfile.vbs" 'Set objshell = createobject("Shell.Application")' \
    "Set objFolder = ObjShell.NameSpace(\"$1\")" "objFolder.CopyHere \"$2\",16"
}

# The copy that Wine's CopyHere would not make.
case_wscript_copy() {
  export FERRULE_JOURNAL
  FERRULE_JOURNAL=$(windows_path "$ART/journal.jsonl")
  local target="$ART/Copy Target" media="$WINEPREFIX/drive_c/Media/NAV2018"
  local service='ServiceTier/program files/Microsoft Dynamics NAV/110/Service'
  mkdir -p "$target/Service"
  echo "older" >"$target/Service/CustomSettings.config"
  echo "mine" >"$target/Service/kept.txt"

  copy_script "$(windows_path "$target")\\" "C:\\Media\\NAV2018\\${service//\//\\}"
  run_wscript "$ART/copyfile.vbs"
  expect_eq "the script ends with exit code 0" "$RC" 0
  expect_eq "the source folder lands inside the destination with all its files" \
    "$(cd "$target/Service" && ls | grep -v kept.txt)" "$(cd "$media/$service" && ls)"
  expect_ok "an existing file is overwritten" cmp "$target/Service/CustomSettings.config" "$media/$service/CustomSettings.config"
  expect_eq "a file of the destination stays" "$(cat "$target/Service/kept.txt")" mine

  copy_script "$(windows_path "$target")\\" 'C:\Media\NAV2018\installers\*'
  run_wscript "$ART/copyfile.vbs"
  expect_eq "a wildcard source copies what it matches" "$(cd "$target" && ls -d DK NL W1 2>/dev/null | tr '\n' ' ')" "DK NL W1 "

  copy_script "$(windows_path "$ART/No Such Folder")\\" 'C:\Media\NAV2018\setup.exe'
  run_wscript "$ART/copyfile.vbs"
  [ ! -e "$ART/No Such Folder" ] && pass "a missing destination: nothing is copied" ||
    fail "a missing destination: nothing is copied"
  expect_contains "a missing destination: VBScript's error" "$(cat "$ART/wscript.log")" "Object required: 'objFolder'"

  expect_contains "journal: the script text" "$(head -n 1 "$ART/journal.jsonl")" \
    "\"tool\":\"wscript\",\"args\":$(json "$(windows_path "$ART/copyfile.vbs")")"
}

# Any other script runs in Wine's own wscript: the shortcut the program
# describes, read back with lnkinfo.
case_wscript_shortcut() {
  shopt -u patsub_replacement 2>/dev/null || true  # "&" in a replacement is a character
  command -v lnkinfo >/dev/null || { fail "lnkinfo is installed (liblnk-utils)"; return; }
  export FERRULE_JOURNAL
  FERRULE_JOURNAL=$(windows_path "$ART/journal.jsonl")
  local link="$ART/Links/Dev Environment 110.lnk"
  local target='C:\Program Files (x86)\Microsoft Dynamics NAV\110\RoleTailored Client\finsql.exe'
  local working='C:\Program Files (x86)\Microsoft Dynamics NAV\110\RoleTailored Client'
  local arguments='servername=VM, database="Demo Database NAV (11-0)", ntauthentication=1'
  mkdir -p "$ART/Links"
  write_input "$ART/createshortcut.vbs" 'set oWS=Wscript.Createobject("Wscript.shell")' \
    "sLinkFile=\"$(windows_path "$link")\"" 'set olink = oWS.CreateShortcut(sLinkFile)' \
    "olink.IconLocation=\"$target,0\"" "olink.Arguments=\"${arguments//\"/\" & CHR(34) & \"}\"" \
    "olink.Targetpath=\"$target\"" 'olink.WindowStyle=1' "olink.WorkingDirectory=\"$working\"" \
    'olink.Description="Development environment, 11.0"' 'olink.Save'
  run_wscript "$ART/createshortcut.vbs"
  expect_eq "Wine's wscript ran the script; its exit code comes back" "$RC" 0
  local info
  info=$(lnkinfo "$link" 2>&1)
  printf '%s\n' "$info" >"$ART/lnkinfo.txt"
  field() { sed -n "s/^\t$1[ \t]*: //p" <<<"$info"; }
  expect_eq "the shortcut's target" "$(field 'Local path')" "$target"
  expect_eq "its arguments, with their double quotes" "$(field 'Command line arguments')" "$arguments"
  expect_eq "its working folder" "$(field 'Working directory')" "$working"
  expect_eq "its description" "$(field 'Description')" "Development environment, 11.0"
  expect_eq "the stub journaled the call once" "$(grep -c '"tool":"wscript"' "$ART/journal.jsonl")" 1
  expect_eq "the shortcut script is one the stub knows" "$(grep -c '"norule"' "$ART/journal.jsonl")" 0

  # Any other script is noted and fails as VBScript fails on it; Wine's
  # wscript never sees it.
  write_input "$ART/other.vbs" 'set oWS=Wscript.Createobject("Wscript.shell")' 'oWS.Run "cmd /c echo ran>ran.txt", 0, True'
  run_wscript "$ART/other.vbs"
  expect_contains "another script: VBScript's error" "$(tail -n 1 "$ART/wscript.log")" \
    "other.vbs(2, 1) Microsoft VBScript compilation error: Expected statement"
  expect_ok "another script: nothing of it runs" test ! -e "$ART/ran.txt"
  expect_contains "another script: its text is noted in its journal record" "$(tail -n 1 "$ART/journal.jsonl")" \
    ',"norule":["set oWS=Wscript.Createobject(\"Wscript.shell\")\r\noWS.Run'
}

# ------------------------------------------------------------------- IIS

appcmd() { "$WINE" 'C:\Windows\System32\inetsrv\appcmd.exe' "$@" </dev/null 2>>"$ART/stderr.txt" | tr -d '\r'; }

case_appcmd() {
  local iis="$WINEPREFIX/drive_c/ferrule-sim/iis.txt" server="$ART/server"
  export FERRULE_JOURNAL
  FERRULE_JOURNAL=$(windows_path "$ART/journal.jsonl")
  rm -f "$iis"
  expect_eq "IIS as installed" "$(appcmd list app)" 'APP "Default Web Site/" (applicationPool:DefaultAppPool)'
  # A web server instance without a publish folder, as NAV 2017 makes it.
  mkdir -p "$server"
  printf '# management module\r\n' >"$server/navadmintool.ps1"
  printf "Import-Module '%s\\\\navadmintool.ps1'\r\nNew-NAVWebServerInstance -server localhost -serverinstance S -WebServerInstance W -ClientServicesCredentialType Windows -ClientServicesPort 7046\r\n" \
    "$(windows_path "$server")" >"$ART/new.ps1"
  run_powershell "$ART/new.ps1"
  expect_eq "the cmdlet answers nothing" "$OUT" ""
  expect_eq "an application below a virtual directory" "$(appcmd list app)" \
    'APP "Default Web Site/" (applicationPool:DefaultAppPool)'$'\n''APP "Default Web Site/W/WebClient" (applicationPool:W)'
  expect_contains "the virtual directories" "$(appcmd list vdir)" 'VDIR "Default Web Site/W" (physicalPath:C:\inetpub\wwwroot\W)'
  expect_ok "the IIS folder" test -f "$WINEPREFIX/drive_c/inetpub/wwwroot/W/web.config"
  local settings
  settings=$(tr -d '\r' <"$WINEPREFIX/drive_c/inetpub/wwwroot/W/web.config" 2>/dev/null)
  expect_contains "before NAV 2018 the settings are web.config's: the server" "$settings" '<add key="Server" value="localhost" />'
  expect_contains "... the server instance" "$settings" '<add key="ServerInstance" value="S" />'
  expect_contains "... the client services port" "$settings" '<add key="ClientServicesPort" value="7046" />'
  # The sites section as appcmd prints it: the web client's application, the
  # virtual directory above it and the site's binding, nested as in the
  # configuration.
  local section
  section=$(appcmd list config -section:system.applicationHost/sites)
  expect_eq "list config: the section, its sites, applications, folders and bindings" \
    "$(sed -n '1,/<\/site>/p' <<<"$section")" '<system.applicationHost>
  <sites>
    <site name="Default Web Site" id="1">
      <application path="/">
        <virtualDirectory path="/" physicalPath="C:\inetpub\wwwroot" />
        <virtualDirectory path="/W" physicalPath="C:\inetpub\wwwroot\W" />
      </application>
      <application path="/W/WebClient" applicationPool="W">
        <virtualDirectory path="/" physicalPath="C:\inetpub\wwwroot\W\WebClient" />
        <virtualDirectory path="/Resources/ExtractedResources" physicalPath="C:\ProgramData\Microsoft\Microsoft Dynamics NAV\Web Client\W" />
      </application>
      <bindings>
        <binding protocol="http" bindingInformation="*:80:" />
      </bindings>
    </site>'
  expect_eq "list config: the section closes" "$(tail -n 1 <<<"$section")" '</system.applicationHost>'
  expect_eq "list config: the parameter's name in any case" \
    "$(appcmd list config /SECTION:system.applicationHost/sites)" "$section"
  # From NAV 2018 on a publish folder and navsettings.json.
  mkdir -p "$server/18" "$ART/publish"
  printf '# management module\r\n' >"$server/18/navadmintool.ps1"
  printf 'stand-in 11.0.19394.0\r\n' >"$server/18/Microsoft.Dynamics.Nav.Management.dll"
  printf "Import-Module '%s\\\\navadmintool.ps1'\r\nNew-NAVWebServerInstance -server localhost -serverinstance S18 -WebServerInstance W18 -ClientServicesCredentialType Windows -publishfolder \"%s\" -ClientServicesPort 7085\r\n" \
    "$(windows_path "$server/18")" "$(windows_path "$ART/publish")" >"$ART/new18.ps1"
  run_powershell "$ART/new18.ps1"
  expect_eq "NAV 2018: the settings are navsettings.json's" \
    "$(python3 -c 'import json, sys; s = json.load(open(sys.argv[1], encoding="utf-8-sig"))["NAVSettings"]; print(s["Server"], s["ServerInstance"], s["ClientServicesPort"])' \
         "$WINEPREFIX/drive_c/inetpub/wwwroot/W18/navsettings.json" 2>&1)" "localhost S18 7085"
  expect_contains "NAV 2018: list config shows its application" "$(appcmd list config -section:system.applicationHost/sites)" \
    '<application path="/W18" applicationPool="W18">'
  expect_eq "stop site" "$(appcmd stop site 'Default Web Site')" '"Default Web Site" successfully stopped.'
  expect_eq "the site is stopped" "$(appcmd list site)" \
    'SITE "Default Web Site" (id:1,bindings:http/*:80:,state:Stopped)'
  expect_eq "start site" "$(appcmd start site 'Default Web Site')" '"Default Web Site" successfully started.'
  expect_eq "delete vdir" "$(appcmd delete vdir 'Default Web Site/W')" 'VDIR object "Default Web Site/W" deleted'
  expect_eq "delete app" "$(appcmd delete app 'Default Web Site/W/WebClient')" \
    'APP object "Default Web Site/W/WebClient" deleted'
  local vdirs
  vdirs=$(appcmd list vdir)
  expect_contains "the root application's virtual directory stays" "$vdirs" 'VDIR "Default Web Site/" (physicalPath:'
  expect_eq "with its own virtual directories" "$(grep -c '/W/' <<<"$vdirs")" 0
  expect_eq "a second delete finds nothing" "$(appcmd delete app 'Default Web Site/W/WebClient')" \
    'ERROR ( message:Cannot find APP object with identifier "Default Web Site/W/WebClient". )'
  expect_eq "an unknown site" "$(appcmd stop site 'Nowhere')" \
    'ERROR ( message:Cannot find SITE object with identifier "Nowhere". )'
  expect_eq "list with an identifier: that object alone" "$(appcmd list site 'Default Web Site')" \
    'SITE "Default Web Site" (id:1,bindings:http/*:80:,state:Started)'
  expect_eq "the journal notes none of these" "$(grep -c '"norule"' "$ART/journal.jsonl")" 0

  # What appcmd does not play: its error, and a note in the journal.
  local -a calls=("recycle apppool DefaultAppPool" "list apppool" "list app /text:name" "delete site Default"
                  "list config -section:system.webServer/defaultDocument"
                  "list config -section:system.applicationHost/sites /text:*")
  local -a errors=(
    'ERROR ( message:Unknown verb "recycle". )'
    'ERROR ( message:Unknown object type "apppool" for the verb "list". )'
    'ERROR ( message:Unknown attribute "text".  Replace with -? for help. )'
    'ERROR ( message:Unknown object type "site" for the verb "delete". )'
    'ERROR ( message:Unknown config section "system.webServer/defaultDocument". )'
    'ERROR ( message:Unknown attribute "text".  Replace with -? for help. )'
  )
  local -a noted=('"recycle apppool DefaultAppPool"' '"list apppool"' '"/text:name"' '"delete site Default"'
                  '"list config -section:system.webServer/defaultDocument"' '"/text:*"')
  local i words
  for i in "${!calls[@]}"; do
    read -r -a words <<<"${calls[$i]}"
    expect_eq "appcmd ${calls[$i]}: appcmd's error" "$(appcmd "${words[@]}")" "${errors[$i]}"
    expect_eq "appcmd ${calls[$i]}: noted" "$(tail -n 1 "$ART/journal.jsonl" | sed -n 's/^.*,"norule":\[\(.*\)\]}$/\1/p')" \
      "${noted[$i]}"
  done
  rm -f "$iis"
  rm -rf "$WINEPREFIX/drive_c/inetpub/wwwroot/W" "$WINEPREFIX/drive_c/inetpub/wwwroot/W18"
}

# ------------------------------------------------------------------ setup

# The media's setup.exe takes its switches and its configuration's
# elements; anything else ends it with an error and is noted.
case_setup_input() {
  export FERRULE_JOURNAL
  FERRULE_JOURNAL=$(windows_path "$ART/journal.jsonl")
  local setup='C:\Media\BC14\setup.exe'
  printf '<Configuration>\r\n\t<Component Id="ServiceTier" State="Local" ShowOptionNode="yes"/>\r\n\t<Component Id="Pagetest" State="Local" ShowOptionNode="yes"/>\r\n\t<Parameter Id="TargetPathX64" Value="C:\\SimSetup"/>\r\n\t<Parameter Id="NavServiceInstanceName" Value="SimSetup"/>\r\n</Configuration>' \
    >"$ART/good.xml"
  sed 's/<Component Id="Pagetest" State="Local" ShowOptionNode="yes"\/>/<Component Id="Pagetest" State="Local" Colour="red"\/>/' \
    "$ART/good.xml" >"$ART/attribute.xml"
  sed 's/<\/Configuration>/<Extra Value="1"\/><\/Configuration>/' "$ART/good.xml" >"$ART/element.xml"
  local -a calls=(
    "/log $(windows_path "$ART/setup1.log") /quiet /config $(windows_path "$ART/good.xml") /norestart"
    "/log $(windows_path "$ART/setup2.log") /quiet /config $(windows_path "$ART/attribute.xml")"
    "/log $(windows_path "$ART/setup3.log") /quiet /config $(windows_path "$ART/element.xml")"
  )
  # The shell sees the exit code modulo 256: 1639 and 1603.
  local -a codes=($((1639 % 256)) $((1603 % 256)) $((1603 % 256)))
  local -a noted=('"/norestart"' '"<Component Id=\"Pagetest\" State=\"Local\" Colour=\"red\"/>"' '"<Extra Value=\"1\"/>"')
  local i args rc
  for i in "${!calls[@]}"; do
    read -r -a args <<<"${calls[$i]}"
    "$WINE" "$setup" "${args[@]}" </dev/null >>"$ART/stderr.txt" 2>&1
    rc=$?
    expect_eq "setup ${calls[$i]##*/}: its exit code" "$rc" "${codes[$i]}"
    expect_eq "setup ${calls[$i]##*/}: noted" "$(tail -n 1 "$ART/journal.jsonl" | sed -n 's/^.*,"norule":\[\(.*\)\]}$/\1/p')" \
      "${noted[$i]}"
  done
  expect_eq "nothing is installed" "$(service_state 'MicrosoftDynamicsNAVServer$SimSetup')" ""
  expect_contains "the log says what setup did not know" "$(tr -d '\r' <"$ART/setup3.log")" \
    "holds what setup does not know: <Extra Value=\"1\"/>"
}

case $case_name in
  install | sqlcmd_output | sqlcmd_journal | sqlcmd_connect | sqlcmd_tables | sqlcmd_queries | sqlcmd_dynamic | \
    sqlcmd_codepages | sqlcmd_profile | sqlcmd_releases | sqlcmd_sysadmin | services | \
    powershell_certificate | powershell_release | powershell_diskimage | powershell_unread | powershell_module | powershell_licence | \
    powershell_navdata | wscript_copy | wscript_shortcut | appcmd | setup_input) "case_$case_name" ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
finish
