#!/usr/bin/env bash
# ferrule-run report on the simulated machine, after a plan set up the
# typical machine (the product from the image, the demo database, a server
# instance and its web client): the text and the JSON name the SQL Server
# instance with its databases and their releases, the server instance with
# its database and ports and the web client pointing at it; the report reads
# with one sqlcmd a running SQL Server instance, one appcmd and at most one
# PowerShell; a stopped SQL Server and a database taken away are findings.
# Beside it two more instances made by Ferrule, sharing its ports through
# the port sharing services (one naming its SQL Server as tcp:127.0.0.1,1433,
# one disabled, with a web client of its own), give no false finding: no
# port conflict, no database unused, no web client pointing at a missing
# instance, the disabled instance shown with its start type; a
# CustomSettings.config that cannot be read is named as such and makes no
# finding; the JSON is strict UTF-8.
# shellcheck disable=SC2016  # "$" in service names is meant
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin report

runner="$(dirname "$FERRULE_EXE")/ferrule-run.exe"
plans="$WINEPREFIX/drive_c/Plans"
trap 'rm -rf "$plans"; e2e_cleanup' EXIT
[ -f "$runner" ] || { fail "ferrule-run.exe is built" "$runner"; e2e_end; }
mkdir -p "$WINEPREFIX/drive_c/Ferrule" "$plans"
cp "$runner" "$WINEPREFIX/drive_c/Ferrule/ferrule-run.exe"

# Writes plans/NAME.txt (Windows lines) from standard input.
plan() {  # NAME
  sed 's/\r*$/\r/' >"$plans/$1.txt"
}

services_key='HKLM\System\CurrentControlSet\Services'
server_prefix='MicrosoftDynamicsNAVServer$'

# Runs ferrule-run with the arguments given; standard output and error go
# to NAME.out and NAME.err among the artifacts; prints its exit code.
run_runner() {  # NAME ARG...
  local name=$1
  shift
  (cd "$WINEPREFIX/drive_c" && FERRULE_JOURNAL=$(z_drive "$JOURNAL") \
     exec "$WINE" 'C:\Ferrule\ferrule-run.exe' "$@" </dev/null >"$ARTIFACTS/$name.out" 2>"$ARTIFACTS/$name.err")
  echo $?
}
run_plan() { local name=$1; shift; run_runner "$name" "$@" "C:\\Plans\\$name.txt"; }
out() { tr -d '\r' <"$ARTIFACTS/$1.out"; }
# The JSON document of a report's output: its one line that starts with "{".
json_of() { out "$1" | grep '^{' | head -n 1; }
# What a python3 expression over the parsed report (r) prints.
from_json() {  # NAME EXPRESSION
  json_of "$1" | python3 -c "import json, sys; r = json.load(sys.stdin); print($2)" 2>>"$ARTIFACTS/python.err"
}
# The JSON line, its bytes as written, read as strict UTF-8 and parsed:
# prints "ok" or why not.
json_strict() {  # NAME
  LC_ALL=C grep -a '^{' "$ARTIFACTS/$1.out" | head -n 1 | python3 -c 'import json, sys; json.loads(sys.stdin.buffer.read().decode("utf-8", "strict")); print("ok")' \
    2>&1 | tail -n 1
}
# The findings of a text report, one a line.
findings_of() { out "$1" | awk '/^Findings:/ { on = 1; next } on && /^  / { print; next } { on = 0 }'; }
# The calls of a tool among the journal's records from line FROM on.
calls_of() {  # TOOL FROM
  tail -n +"$2" "$JOURNAL" 2>/dev/null | grep -c "^{\"tool\":\"$1\""
}

machine_reset || e2e_end

# ------------------------------------------------- the typical machine
plan setup <<'EOF'
Install from DVD          iso=C:\Images\BC14.iso
Install Cronus database
Copy MiddleTier
Copy Web Client
Install Cronus database   id=ReportB
Copy MiddleTier
Install Cronus database   id=ReportOff
Copy MiddleTier
Copy Web Client
EOF
expect_eq "Setup: the plan runs" "$(run_plan setup)" 0
id=$(out setup | sed -nE 's/.* Done: database ([^ ]+) on .* is online.*/\1/p' | head -n 1)
expect_regex "Setup: the installation ID follows the image's version" "$id" '^14_0_29530_0_[0-9]{12}$'
[ -n "$id" ] || e2e_end
release=140200  # BC14's demo database: major * 10000 + minor * 1000 + 200
# The media's stand-in leaves its placeholder "media" where the product's
# own CustomSettings.config has its defaults: the default SQL Server
# instance (no DatabaseInstance) and the client and management ports.
settings_of() { find "$WINEPREFIX/drive_c" -path "*/$1/Service/CustomSettings.config" | head -n 1; }
for instance in "$id" ReportB ReportOff; do
  config=$(settings_of "$instance")
  expect_ok "Setup: the CustomSettings.config of $instance" test -f "$config"
  sed -i -E -e 's/(key="DatabaseInstance" value=)"media"/\1""/' -e 's/(key="ClientServicesPort" value=)"media"/\1"7046"/' \
    -e 's/(key="ManagementServicesPort" value=)"media"/\1"7045"/' "$config"
  # Wine's sc writes "depend= HTTP/NetTcpPortSharing" as one item, where
  # Windows' sc writes two: the value as Windows has it.
  "$WINE" reg add "$services_key\\$server_prefix$instance" /v DependOnService /t REG_MULTI_SZ \
    /d 'HTTP\0NetTcpPortSharing' /f </dev/null >>"$ARTIFACTS/machine.log" 2>&1 ||
    fail "Setup: the dependencies of $instance are written"
done
# ReportB names its SQL Server by address and port, as SQL Server's clients take it.
sed -i -E 's/(key="DatabaseServer" value=)"[^"]*"/\1"tcp:127.0.0.1,1433"/' "$(settings_of ReportB)"
# ReportOff is disabled: stopped, and set not to start. Wine's sc has no
# config command: the start type is written where Windows keeps it.
start_type() {  # SERVICE 2|3|4
  "$WINE" reg add "$services_key\\$1" /v Start /t REG_DWORD /d "$2" /f </dev/null >>"$ARTIFACTS/machine.log" 2>&1 ||
    fail "the start type of $1 is written"
}
machine_service "${server_prefix}ReportOff" STOPPED
start_type "${server_prefix}ReportOff" 4
expect_eq "Setup: ReportOff is disabled" \
  "$("$WINE" reg query "$services_key\\${server_prefix}ReportOff" /v Start 2>/dev/null | tr -d '\r' |
    sed -nE 's/^ +Start +REG_DWORD +//p')" 0x4

# ------------------------------------------------------------ the text
from=$(($(journal_length) + 1))
expect_eq "Text: the report is read whole" "$(run_runner text report)" 0
text=$(out text)
expect_regex "Text: the default instance, running, with its data folder" "$text" \
  '^  MSSQLSERVER +15\.0\.4153\.1 +running +C:\\Program Files\\Microsoft SQL Server\\MSSQL15\.MSSQLSERVER\\MSSQL\\DATA\\ *$'
expect_regex "Text: the named instance, stopped" "$text" '^  SQLEXPRESS +16\.0\.1000\.6 +stopped'
expect_regex "Text: CRONUS, online, without the product's tables" "$text" '^    CRONUS +ONLINE +[A-Z_]+ +[0-9]+ +no product tables *$'
expect_regex "Text: the run's database with BC14's release" "$text" "^    $id +ONLINE +[A-Z_]+ +[0-9]+ +$release *\$"
expect_regex "Text: the server instance's service, running" "$text" "^  MicrosoftDynamicsNAVServer\\\$$id +running"
expect_regex "Text: ... its database" "$text" "^    Database name +$id *\$"
expect_regex "Text: ... its client services port" "$text" '^    Ports +.*7046 \(ClientServicesPort\)'
expect_regex "Text: the web client points at the instance's client services port, its site bound for https" "$text" \
  "^  Default Web Site/[^ ]+ +C:\\\\inetpub\\\\wwwroot\\\\[^ ]+ +localhost +$id +7046 +https \\*:443:[^ ]* *\$"
expect_eq "Text: no finding about the new instance" "$(findings_of text | grep -cF "$id")" 0
expect_eq "Text: the one finding is the demo database that no instance uses" "$(findings_of text)" \
  "  Database Demo Database NAV (11-0) on MSSQLSERVER holds the product's tables, but no server instance uses it: create a server instance for it, or delete the database if it is no longer needed"
expect_regex "Text: the disabled instance, with its start type" "$text" \
  "^  MicrosoftDynamicsNAVServer\\\$ReportOff +stopped +disabled "
expect_regex "Text: the instances depend on the port sharing service" "$text" '^    Depends on +HTTP, NetTcpPortSharing *$'
expect_eq "Reads: one sqlcmd batch, for the one running SQL Server instance, and its release asked once" \
  "$(tail -n +"$from" "$JOURNAL" | grep '^{"tool":"sqlcmd"' | journal_field args | sed 's/ .*//' | LC_ALL=C sort | uniq -c | tr -s ' ')" \
  " 1 -?
 1 -x"
expect_ok "Reads: at most one appcmd" test "$(calls_of appcmd "$from")" -le 1
expect_ok "Reads: at most one PowerShell" test "$(calls_of powershell "$from")" -le 1
expect_eq "Reads: no other tool" "$(tail -n +"$from" "$JOURNAL" | grep -vc '^{"tool":"\(sqlcmd\|appcmd\|powershell\)"')" 0

# ------------------------------------------------------------ the JSON
expect_eq "JSON: the report is read whole" "$(run_runner json report --json)" 0
expect_eq "JSON: it parses and says it is complete" "$(from_json json 'r["complete"]')" True
db() {  # EXPRESSION over d, the run's database on MSSQLSERVER
  from_json json "[$1 for s in r['sql_servers']['items'] if s['instance'] == 'MSSQLSERVER' for d in s['databases'] if d['name'] == '$id']"
}
expect_eq "JSON: the run's database, online, with its release" "$(db "(d['state'], d['release'])")" "[('ONLINE', '$release')]"
expect_eq "JSON: CRONUS, without the product's tables" \
  "$(from_json json "[d['release'] for s in r['sql_servers']['items'] for d in s['databases'] if d['name'] == 'CRONUS']")" "['']"
instance() {  # EXPRESSION over i, the run's server instance
  from_json json "[$1 for i in r['server_instances']['items'] if i['instance'] == '$id']"
}
expect_eq "JSON: the server instance uses the run's database" "$(instance "(i['database_name'], i['state'])")" \
  "[('$id', 'running')]"
expect_eq "JSON: ... and listens on the client services port" \
  "$(instance "[p['port'] for p in i['ports'] if p['key'] == 'ClientServicesPort']")" "[['7046']]"
expect_eq "JSON: the web client points at it" \
  "$(from_json json "[(w['server'], w['port']) for w in r['web_clients']['items'] if w['server_instance'] == '$id']")" \
  "[('localhost', '7046')]"
expect_eq "JSON: the same findings as the text" "$(from_json json 'len(r["findings"])')" \
  "$(findings_of text | grep -c .)"
expect_eq "JSON: strict UTF-8" "$(json_strict json)" ok
expect_eq "JSON: the disabled instance is there, stopped, with its start type and database" \
  "$(from_json json "[(i['state'], i['start_type'], i['database_name']) for i in r['server_instances']['items'] if i['instance'] == 'ReportOff']")" \
  "[('stopped', 'disabled', 'ReportOff')]"
expect_eq "JSON: the three instances share the SOAP and OData ports (and the client services port)" \
  "$(from_json json "sorted(set((p['key'], p['port']) for i in r['server_instances']['items'] if i['instance'] in ('$id', 'ReportB', 'ReportOff') for p in i['ports'] if p['key'] in ('SOAPServicesPort', 'ODataServicesPort', 'ClientServicesPort')))")" \
  "[('ClientServicesPort', '7046'), ('ODataServicesPort', '7048'), ('SOAPServicesPort', '7047')]"
expect_eq "JSON: ... each through the port sharing service" \
  "$(from_json json "sorted(i['instance'] for i in r['server_instances']['items'] if 'NetTcpPortSharing' in i['dependencies'])")" \
  "$(from_json json "sorted(i['instance'] for i in r['server_instances']['items'])")"
expect_eq "JSON: the disabled instance's web client points at it" \
  "$(from_json json "[w['server_instance'] for w in r['web_clients']['items'] if w['server_instance'] == 'ReportOff']")" \
  "['ReportOff']"
expect_eq "JSON: no port conflict, no database unused but the demo's, no web client without its instance" \
  "$(from_json json "[f['what'] for f in r['findings'] if 'same port' in f['what'] or 'not on this machine' in f['what'] or 'Report' in f['what']]")" \
  "[]"

# ------------------------------------ a CustomSettings.config that cannot be read
config=$(settings_of ReportB)
mv "$config" "$config.kept"
mkdir "$config"  # a folder in its place: there, but no file to read
expect_eq "Unreadable: the report says it is not whole (exit code 5)" "$(run_runner unreadable report --json)" 5
rmdir "$config" && mv "$config.kept" "$config"
expect_eq "Unreadable: strict UTF-8" "$(json_strict unreadable)" ok
expect_eq "Unreadable: the settings are named as not readable" \
  "$(from_json unreadable "[p for p in r['not_readable'] if p.startswith('Server instance ReportB settings: ')]" | grep -c 'cannot be read')" 1
expect_eq "Unreadable: it makes no finding, and no database is called unused" \
  "$(from_json unreadable "r['findings']")" "[]"

# ---------------------------------------------------- a stopped SQL Server
machine_service MSSQLSERVER STOPPED
from=$(($(journal_length) + 1))
run_runner stopped report >/dev/null
machine_service MSSQLSERVER RUNNING
expect_line "SQL stopped: the finding names the instance's database and the stopped SQL Server" \
  "$(findings_of stopped)" \
  "  Server instance $id uses database $id on SQL Server instance MSSQLSERVER, which is stopped: start SQL Server (MSSQLSERVER): sc start MSSQLSERVER"
expect_eq "SQL stopped: no sqlcmd is started" "$(calls_of sqlcmd "$from")" 0

# -------------------------------------------------- a database taken away
(cd "$WINEPREFIX/drive_c" && FERRULE_JOURNAL='' "$WINE" sqlcmd.exe -E -S . -b -Q "drop database [$id]" \
   </dev/null >>"$ARTIFACTS/machine.log" 2>&1)
run_runner dropped report >/dev/null
expect_line "Database gone: the finding names it" "$(findings_of dropped)" \
  "  Server instance $id uses database $id, which SQL Server instance MSSQLSERVER does not hold: restore the database, or point DatabaseName in its CustomSettings.config at another"
expect_eq "Database gone: it is no longer listed" \
  "$(out dropped | sed -n '/^SQL Server instances/,/^Server instances/p' | grep -cF "    $id ")" 0

# ------------------------------------------------------------- clean up
# Deinstall service finds its service in the Services tab's list, which
# hides a disabled one: ReportOff starts by hand again first.
start_type "${server_prefix}ReportOff" 3
plan cleanup <<EOF
Deinstall service   id=$id delete=yes
Deinstall service   id=ReportB delete=yes
Deinstall service   id=ReportOff delete=yes
EOF
run_plan cleanup >/dev/null
machine_reset
e2e_end
