# shellcheck shell=bash
# Sourced by the end-to-end scenarios: the session, the driver, the program
# and the checks.
#
# ctest passes FERRULE_BUILD_DIR, FERRULE_EXE, UIDRIVER_EXE (and the session's
# environment file as FERRULE_E2E_ENV); the session fixture (session.sh
# start) must have run. A scenario calls e2e_begin NAME first and e2e_end
# last; every check reports one line and the scenario fails at its end when
# any check failed, so one run shows every broken expectation.
#
# The Windows 10 prefix is the simulated machine of sim/ (the session installs
# it). Before the program's first start in a scenario the machine is reset to
# its initial state, unless the scenario called machine_reset itself (to
# change that state before the start). The played tools journal every call
# into the scenario's journal.jsonl (JOURNAL), beside its other artifacts.

set -uo pipefail

E2E_FAILURES=0
FERRULE_PID=
UI_OPTIONS=()
E2E_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
MACHINE_READY=

e2e_begin() {
  E2E_NAME=$1
  : "${FERRULE_BUILD_DIR:?FERRULE_BUILD_DIR names the windows build directory}"
  local envfile=${FERRULE_E2E_ENV:-$FERRULE_BUILD_DIR/e2e-session.env}
  if [ ! -f "$envfile" ]; then
    echo "no Wine session ($envfile missing): run through ctest, or tests/e2e/session.sh start" >&2
    exit 1
  fi
  # shellcheck disable=SC1090
  . "$envfile"
  ARTIFACTS="$FERRULE_BUILD_DIR/e2e-artifacts/$E2E_NAME"
  rm -rf "$ARTIFACTS"
  mkdir -p "$ARTIFACTS"
  JOURNAL="$ARTIFACTS/journal.jsonl"
  : "${UIDRIVER_EXE:?}"
  trap e2e_cleanup EXIT
}

e2e_cleanup() {
  local status=$?
  ferrule_stop
  rm -f "$ARTIFACTS/.driver-err"
  # A scenario that ends early (exit) still fails on a control name nobody knows.
  if [ -f "$ARTIFACTS/.unknown-controls" ]; then
    echo "$E2E_NAME: unknown control name(s): $(sort -u "$ARTIFACTS/.unknown-controls" | tr '\n' ' ')"
    rm -f "$ARTIFACTS/.unknown-controls"
    [ "$status" -ne 0 ] || exit 1
  fi
  # A scenario that ends early (exit) still fails on what the tools could not read.
  if [ -z "$JOURNAL_CHECKED" ] && ! journal_all_read; then
    echo "$E2E_NAME: the played tools had no rule for what the program sent; artifacts in $ARTIFACTS"
    [ "$status" -ne 0 ] || exit 1
  fi
}

e2e_end() {
  journal_all_read
  unknown_controls_checked
  if [ "$E2E_FAILURES" -gt 0 ]; then
    echo "$E2E_NAME: $E2E_FAILURES check(s) failed; artifacts in $ARTIFACTS"
    exit 1
  fi
  echo "$E2E_NAME: all checks passed; artifacts in $ARTIFACTS"
  exit 0
}

# ------------------------------------------------------------------ driver

# The program's controls by name (their numbers: ControlId in
# src/shell/layout.h). Scenarios address controls by these names; ui turns a
# name into the number the driver takes. 5, 25 and 37 have no control.
declare -A CONTROLS=(
  [tabs]=0                    # the tab panel: Install, Services, Databases
  [label_install_to]=1        # "Install to:"
  [label_installation_id]=2   # "InstallationID/Databases:"
  [label_sql_instance]=3      # "SQL Server instance:"
  [label_auth_type]=4         # "Authenticationtype:"
  [quit]=6
  [installation_source]=7     # read-only: the chosen media folder or image
  [install_folder]=8          # read-only: where the programs go
  [choose_media_folder]=9     # "..." beside the installation source
  [choose_iso]=10             # ".ISO" (Windows 8 and later)
  [log]=11                    # the activity log
  [service_list]=12
  [database_list]=13
  [start_stop_service]=14
  [deinstall_service]=15
  [refresh_services]=16       # "Refresh servicelist"
  [services_to_manual]=17     # "Set all NAV services to manual"
  [delete_database]=18
  [recovery_simple]=19        # "Set recovery to simple, shrink logfile"
  [add_windows_user]=20       # "Add Windows user ... to database"
  [delete_all_users]=21       # "Delete all users from database"
  [db_in_default_dir]=22      # "Install DB in SQLServer's default dir"
  [choose_destination]=23     # "..." beside the installation folder
  [shortcut_all_users]=24     # "Create shortcut for all users"
  [install_cronus]=26         # "Install Cronus database"
  [restore_database]=27
  [install_vscode]=28         # "Install Visual Studio Code"
  [installation_id]=29        # the editable combo "InstallationID/Databases"
  [credential_type]=30        # "Authenticationtype": Windows, UserName, ...
  [sql_login]=31              # "username"
  [sql_password]=32           # "password"
  [windows_auth]=33           # "Use Windows Authentication for access to SQL Server"
  [sql_auth]=34               # "Use SQL Authentication"
  [reconnect]=35
  [sql_instance]=36           # "SQL Server instance"
  [install_xp]=38             # "Install Extended Stored Procedures"
  [install_from_dvd]=39
  [copy_classic_client]=40
  [copy_rtc]=41               # "Copy Role Tailored Client"
  [copy_webclient]=42
  [copy_middletier]=43
  [install_extensions]=44
  [install_license]=45
  [status_bar]=46
)
# The pages of the tab panel, for "tab".
declare -A TABS=([install]=0 [services]=1 [databases]=2)

# The number of a named control (or tab page, with TABS). A name the table
# does not know fails the call and, through a note beside the artifacts, the
# scenario: a misspelt name must never reach the driver as some other
# control. Plain numbers pass only when UI_CONTROL_NUMBERS=1 (the driver's
# own check window, whose controls are not the program's).
control_id() {  # NAME [TABLE]
  local -n table=${2:-CONTROLS}
  if [ -n "$1" ] && [ -n "${table[$1]+set}" ]; then
    printf '%s' "${table[$1]}"
  elif [ "${UI_CONTROL_NUMBERS:-}" = 1 ] && [[ $1 =~ ^[0-9]+$ ]]; then
    printf '%s' "$1"
  else
    echo "ui: no control named \"$1\"" >&2
    printf '%s\n' "$1" >>"$ARTIFACTS/.unknown-controls"
    return 2
  fi
}

# The driver's arguments (commands without options) with every control or
# tab name turned into its number, into UI_ARGS. Fails on an unknown name.
ui_numbered() {
  UI_ARGS=()
  local arg position=0 command='' what=''
  for arg in "$@"; do
    if [ "$arg" = -- ]; then
      position=0
      UI_ARGS+=(--)
      continue
    fi
    case $position in
      0) command=$arg ;;
      1)
        what=$arg
        case $command in
          click | settext | select | get | state | kind | rect | screenrect | repaint | tooltip) arg=$(control_id "$arg") || return 2 ;;
          tab) arg=$(control_id "$arg" TABS) || return 2 ;;
        esac
        ;;
      2)
        if [ "$command" = wait ] && [[ $what =~ ^(enabled|disabled|text|nottext)$ ]]; then
          arg=$(control_id "$arg") || return 2
        fi
        ;;
    esac
    UI_ARGS+=("$arg")
    position=$((position + 1))
  done
}

# One failed check naming every control name the table did not know.
unknown_controls_checked() {
  [ -f "$ARTIFACTS/.unknown-controls" ] || return 0
  local names
  names=$(sort -u "$ARTIFACTS/.unknown-controls" | tr '\n' ' ')
  rm -f "$ARTIFACTS/.unknown-controls"
  fail "every control the scenario names exists" "unknown: $names"
  return 1
}

# Runs the driver (options in UI_OPTIONS first), prints what it printed and
# returns its status. Controls and tab pages are named (CONTROLS, TABS): ui
# hands the driver their numbers. Every call is recorded in the scenario's driver.log.
# The driver ends each of its commands within its time-out by itself; the
# watchdog around it stops what the driver cannot see (a Wine process start
# that never reaches the driver's code) a while later, with status 124.
ui() {
  local out rc args=("${UI_OPTIONS[@]}" "$@") seconds=30 commands=1 i=0 bound arg
  while [[ ${args[i]:-} == --?* ]]; do
    [ "${args[i]}" = --timeout ] && seconds=${args[i + 1]:-30}
    i=$((i + 2))
  done
  local UI_ARGS
  if ! ui_numbered "${args[@]:i}"; then
    { printf '$ uidriver'; printf ' %q' "${args[@]}"; printf '   -> 2 (unknown control)\n'; } >>"$ARTIFACTS/driver.log"
    return 2
  fi
  args=("${args[@]:0:i}" "${UI_ARGS[@]}")
  [[ $seconds =~ ^[0-9]+$ ]] || seconds=30
  for arg in "${args[@]:i}"; do [ "$arg" = -- ] && commands=$((commands + 1)); done
  bound=$((seconds * commands + 30))
  out=$(timeout -k 5 "$bound" "$WINE" "$UIDRIVER_EXE" "${args[@]}" 2>"$ARTIFACTS/.driver-err")
  rc=$?
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "uidriver: no end after $bound s; stopped from outside (exit $rc)" >>"$ARTIFACTS/.driver-err"
  fi
  {
    printf '$ uidriver'; printf ' %q' "${args[@]}"; printf '   -> %s\n' "$rc"
    [ -n "$out" ] && printf '%s\n' "$out"
    cat "$ARTIFACTS/.driver-err"
  } >>"$ARTIFACTS/driver.log"
  cat "$ARTIFACTS/.driver-err" >&2
  [ -n "$out" ] && printf '%s\n' "$out"
  return $rc
}

# Windows form of a path inside the prefix's C: drive ("Ferrule" -> C:\Ferrule).
c_drive() { printf 'C:\\%s' "${1//\//\\}"; }

# Windows form of a Linux path, through Wine's drive Z:.
z_drive() { printf 'Z:%s' "${1//\//\\}"; }

# A PNG of the screen, cut to the program's window when there is one.
screenshot() {  # NAME
  local x y w h crop=()
  sleep 0.3  # the program paints after it answers: let it finish
  if read -r x y w h < <(ui window 2>/dev/null | sed -n 2p) && [ -n "$h" ]; then
    crop=(-crop "${w}x${h}+${x}+${y}" +repage)
  fi
  import -display "$DISPLAY" -window root "${crop[@]}" "$ARTIFACTS/$1.png" 2>>"$ARTIFACTS/driver.log" ||
    echo "screenshot $1 failed" >&2
}

# The activity log as the screen shows it, in NAME.png: after a run of
# appends, and again after the log was made to paint all of itself anew.
# True when the two are the same to the pixel.
log_repaints_alike() {  # NAME
  local x y w h differ
  read -r x y w h < <(ui screenrect log) || return 1
  sleep 0.5
  import -display "$DISPLAY" -window root -crop "${w}x${h}+${x}+${y}" +repage "$ARTIFACTS/$1.png" 2>>"$ARTIFACTS/driver.log"
  ui repaint log >/dev/null || return 1
  sleep 0.5
  import -display "$DISPLAY" -window root -crop "${w}x${h}+${x}+${y}" +repage "$ARTIFACTS/$1-repainted.png" \
    2>>"$ARTIFACTS/driver.log"
  differ=$(compare -metric AE "$ARTIFACTS/$1.png" "$ARTIFACTS/$1-repainted.png" null: 2>&1)
  echo "$1: $differ pixels differ" >>"$ARTIFACTS/driver.log"
  [ "$differ" = 0 ]
}

# The activity log's lines without their time stamps; a line without a stamp
# (the continuation of a multi-line entry) is left out.
log_texts() {  # LOGTEXT
  sed -nE 's#^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ##p' <<<"$1"
}

# ----------------------------------------------------------------- program

# Installs ferrule.exe as C:\Ferrule\ferrule.exe of the prefix, starts it
# and waits until it is ready. FERRULE_PID is the process to wait for.
ferrule_start() {
  [ -f "$FERRULE_EXE" ] || { echo "ferrule.exe not built: $FERRULE_EXE" >&2; exit 1; }
  mkdir -p "$WINEPREFIX/drive_c/Ferrule"
  cp "$FERRULE_EXE" "$WINEPREFIX/drive_c/Ferrule/ferrule.exe"
  if ui --timeout 1 wait gone >/dev/null 2>&1; then :; else
    echo "a Ferrule window is already open" >&2
    exit 1
  fi
  if [ -z "$MACHINE_READY" ] && has_machine; then machine_reset || return 1; fi
  # The journal is the program's alone: the driver and the resets add nothing to it.
  (cd "$WINEPREFIX/drive_c" && FERRULE_JOURNAL=${FERRULE_JOURNAL:-$(z_drive "$JOURNAL")} \
     exec "$WINE" 'C:\Ferrule\ferrule.exe' </dev/null >>"$ARTIFACTS/ferrule.out" 2>&1) &
  FERRULE_PID=$!
  ui --timeout 60 wait
}

# Ends the program if it still runs: Quit first, then by its process id.
ferrule_stop() {
  [ -n "$FERRULE_PID" ] || return 0
  if kill -0 "$FERRULE_PID" 2>/dev/null; then
    ui log >"$ARTIFACTS/log-at-end.txt" 2>/dev/null
    ui --timeout 15 quit >/dev/null 2>&1
    local _
    for _ in $(seq 50); do kill -0 "$FERRULE_PID" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$FERRULE_PID" 2>/dev/null; then
      echo "ferrule.exe did not end; killing process $FERRULE_PID" >&2
      kill "$FERRULE_PID" 2>/dev/null
    fi
  fi
  wait "$FERRULE_PID" 2>/dev/null
  FERRULE_PID=
}

# Waits (bounded) for a process we started to end and prints its exit status.
end_status() {  # PID [SECONDS]
  local _
  for _ in $(seq $((${2:-30} * 10))); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then echo "still running"; return 1; fi
  wait "$1"
  echo $?
}

# Three extension packages in FOLDER (emptied first), as the played
# Get-NAVAppInfo reads them: Sales depends on Base; Reports is another
# publisher's.
write_app_packages() {  # FOLDER
  rm -rf "$1"
  mkdir -p "$1"
  printf 'Name=Sales\r\nAppId=11111111-0000-0000-0000-000000000001\r\nPublisher=Quillmark\r\nVersion=1.0.0.0\r\nDependencies=22222222-0000-0000-0000-000000000002\r\n' \
    >"$1/A Sales.app"
  printf 'Name=Base\r\nAppId=22222222-0000-0000-0000-000000000002\r\nPublisher=Quillmark\r\nVersion=2.0.0.0\r\n' \
    >"$1/B Base.app"
  printf 'Name=Reports\r\nAppId=33333333-0000-0000-0000-000000000003\r\nPublisher=Other\r\nVersion=1.5.0.0\r\n' \
    >"$1/C Reports.app"
}

# ----------------------------------------------------------------- machine

# Runs a function of the simulated machine's own library (sim/machine-lib.sh)
# on the session's prefix, in a shell of its own.
machine_lib() {  # FUNCTION ARGS...
  # shellcheck disable=SC2016  # expanded by that bash
  bash -c '. "$1/sim/machine-lib.sh" && shift && "$@"' machine_lib "$E2E_SOURCE_DIR" "$@" \
    </dev/null >>"$ARTIFACTS/machine.log" 2>&1 || fail "the machine takes: $*"
}

# Whether the current prefix holds the simulated machine.
has_machine() { [ -f "$WINEPREFIX/drive_c/ferrule-sim/sqlstate.initial.txt" ]; }

# Back to the initial state: the SQL Server state file, MSSQLSERVER running,
# SQLEXPRESS and the agent stopped, no image mounted.
machine_reset() {
  if FERRULE_JOURNAL='' bash "$E2E_SOURCE_DIR/sim/reset-machine.sh" "$WINEPREFIX" \
       </dev/null >>"$ARTIFACTS/machine.log" 2>&1; then
    MACHINE_READY=1
  else
    fail "the simulated machine resets" "$(tail -n 5 "$ARTIFACTS/machine.log")"
    return 1
  fi
}

# Starts or stops a service of the machine and waits for that state.
machine_service() {  # NAME RUNNING|STOPPED
  # shellcheck disable=SC2016  # expanded by that bash
  bash -c '. "$1/sim/machine-lib.sh" && service_set "$2" "$3"' machine_service "$E2E_SOURCE_DIR" "$1" "$2" \
    </dev/null >>"$ARTIFACTS/machine.log" 2>&1 ||
    { fail "service $1 is $2" "$(tail -n 3 "$ARTIFACTS/machine.log")"; return 1; }
}

# The number of stamped log lines whose text matches PATTERN (grep -E).
log_count() {  # PATTERN
  log_texts "$(ui log)" | grep -cE -- "$1"
}

# Waits until more than COUNT log lines match PATTERN. The program answers
# the driver only between events (its commands do not pump messages), so
# the read that shows such a line comes after the whole event.
wait_log_beyond() {  # PATTERN COUNT
  local _
  for _ in $(seq 120); do
    [ "$(log_count "$1")" -gt "$2" ] && { ui wait >/dev/null; return 0; }
    sleep 0.25
  done
  fail "a log line matching \"$1\" comes"
  return 1
}

# Runs a driver command whose event the program logs, and returns once the
# program has handled that event.
ui_logged() {  # COMMAND ARGS...
  local before
  before=$(log_count '')
  ui "$@" >/dev/null || { fail "uidriver $*"; return 1; }
  wait_log_beyond '' "$before"
}

# Reconnect, and back once the connect sequence has run to its end (every
# sequence logs its "Highest SQL Server Version").
reconnect() {
  local pattern='^Highest SQL Server Version: ' before
  before=$(log_count "$pattern")
  ui click reconnect >/dev/null || { fail "Reconnect is pressed"; return 1; }
  wait_log_beyond "$pattern" "$before"
}

# The journal: one JSON object a call, {"tool":..,"args":..,"cwd":..,"env":{..},"input":..}.
# Inside its strings every quote is escaped, so the field boundaries below
# occur once a record.

journal_length() { if [ -f "$JOURNAL" ]; then grep -c '' "$JOURNAL"; else echo 0; fi; }

# The records of one tool, from record FROM (1: the first) on. The refresh
# after every control event asks the database named by the installation ID
# for its server instance ("[Server Instance]"): those lookups are left out
# unless JOURNAL_LOOKUPS=1.
journal_records() {  # TOOL [FROM]
  [ -f "$JOURNAL" ] || return 0
  tail -n +"${2:-1}" "$JOURNAL" | grep -F "{\"tool\":\"$1\"," |
    if [ "${JOURNAL_LOOKUPS:-}" = 1 ]; then cat; else grep -vF '].[dbo].[Server Instance] where upper('; fi || true
}

# One field of each record read, JSON escapes kept: args, cwd, env (the
# object's inside) or input. A PowerShell script's first line, which every
# script of the program starts with to make its output UTF-8, is left out of
# input (journal_field script keeps it).
journal_field() {  # args|cwd|env|input|script
  case $1 in
    args) sed -E 's/^\{"tool":"[^"]*","args":"(.*)","cwd":".*$/\1/' ;;
    cwd) sed -E 's/^.*","cwd":"(.*)","env":\{.*$/\1/' ;;
    env) sed -E 's/^.*,"env":\{(.*)\},"input":".*$/\1/' ;;
    input) sed -E -e 's/^.*\},"input":"(.*)"\}$/\1/' \
             -e 's/^\[Console\]::OutputEncoding = New-Object System\.Text\.UTF8Encoding \$false\\r\\n//' ;;
    script) sed -E 's/^.*\},"input":"(.*)"\}$/\1/' ;;
  esac
}

# Every text a played tool had no rule for is listed in its call's record
# ("norule"): the tool answered it as the real one answers text it cannot
# parse, so a scenario that passed over it would prove nothing. One failed
# check naming each such call and text; true when there is none.
JOURNAL_CHECKED=
journal_all_read() {
  JOURNAL_CHECKED=1
  local unread
  unread=$([ -f "$JOURNAL" ] && grep -F ',"norule":[' "$JOURNAL")
  if [ -z "$unread" ]; then
    pass "the played tools had a rule for every text the program sent"
    return 0
  fi
  local lines=() record
  while IFS= read -r record; do
    lines+=("$(sed -E 's/^\{"tool":"([^"]*)","args":"(.*)","cwd":.*,"norule":(\[.*\])\}$/\1 \2: no rule for \3/' <<<"$record")")
  done <<<"$unread"
  fail "the played tools had a rule for every text the program sent" "${lines[@]}"
  return 1
}

# A text as the journal writes it inside a string.
json_text() {
  local s=${1//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//$'\r'/\\r}
  s=${s//$'\n'/\\n}
  printf '%s' "${s//$'\t'/\\t}"
}

# ------------------------------------------------------------------ checks

pass() { echo "ok - $1"; }

fail() {
  E2E_FAILURES=$((E2E_FAILURES + 1))
  echo "FAIL - $1"
  shift
  local line
  for line in "$@"; do echo "       $line"; done
}

expect_eq() {  # DESCRIPTION ACTUAL EXPECTED
  if [ "$2" == "$3" ]; then pass "$1"; else fail "$1" "expected: $3" "actual:   $2"; fi
}

expect_ne() {  # DESCRIPTION ACTUAL UNWANTED
  if [ "$2" != "$3" ]; then pass "$1"; else fail "$1" "unwanted: $3"; fi
}

expect_line() {  # DESCRIPTION TEXT LINE: TEXT has a line exactly LINE
  if grep -qxF -- "$3" <<<"$2"; then pass "$1"; else fail "$1" "no line: $3"; fi
}

expect_contains() {  # DESCRIPTION TEXT PART
  if [[ "$2" == *"$3"* ]]; then pass "$1"; else fail "$1" "missing: $3"; fi
}

expect_regex() {  # DESCRIPTION TEXT REGEX: some line of TEXT matches (grep -E)
  if grep -qE -- "$3" <<<"$2"; then pass "$1"; else fail "$1" "no line matches: $3"; fi
}

expect_word() {  # DESCRIPTION TEXT WORD: WORD is one of TEXT's words
  if grep -qw -- "$3" <<<"$2"; then pass "$1"; else fail "$1" "in \"$2\" no word $3"; fi
}

expect_xml() {  # DESCRIPTION FILE: an XML parser (xmllint) reads FILE as well-formed XML
  local complaint
  if ! command -v xmllint >/dev/null; then fail "$1" "xmllint (libxml2-utils) is not installed"; return; fi
  if complaint=$(xmllint --noout "$2" 2>&1); then pass "$1"; else fail "$1" "$(head -n 3 <<<"$complaint")"; fi
}

expect_ok() {  # DESCRIPTION COMMAND...: the command succeeds
  local description=$1
  shift
  if "$@" >/dev/null; then pass "$description"; else fail "$description" "failed: $*"; fi
}
