#!/usr/bin/env bash
# ferrule-run.exe on the simulated machine: bad plans run nothing (exit 2,
# the journal stays empty); the typical run as a plan ends with one Done per
# step (exit 0) and composes what the clicked typical run composed (its
# journal, when that scenario ran before this one); a plan that names its
# installation, run twice, makes nothing new the second time (exit 0), and
# its teardown run twice finds what it removes gone; --check and the run
# refuse the same bad plans; a step whose SQL Server
# is stopped fails (exit 1) and no later step runs; a plan started while the
# window runs says so and runs nothing (exit 4); Ctrl+C during a restore,
# sent to every program of the run as a console sends it, reaches the runner
# and not sqlcmd, which the runner ends; the log names the step it cut, the
# verdicts follow and the exit code is 130.
# shellcheck disable=SC2016  # "$" in service names is meant
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin plan_run
# shellcheck source=tests/e2e/db_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/db_lib.sh"

runner="$(dirname "$FERRULE_EXE")/ferrule-run.exe"
plans="$WINEPREFIX/drive_c/Plans"
packages="$WINEPREFIX/drive_c/Apps"
hold="$WINEPREFIX/drive_c/hold-restore"
sim="$WINEPREFIX/drive_c/ferrule-sim"
iso='C:\Images\BC14.iso'
trap 'rm -rf "$plans" "$packages" "$hold"; e2e_cleanup' EXIT
[ -f "$runner" ] || { fail "ferrule-run.exe is built" "$runner"; e2e_end; }
mkdir -p "$WINEPREFIX/drive_c/Ferrule" "$plans"
cp "$runner" "$WINEPREFIX/drive_c/Ferrule/ferrule-run.exe"

service_state() {  # SERVICE: RUNNING, STOPPED, ... or NONE
  "$WINE" "$FERRULE_BUILD_DIR/sim/bin/tests/svcquery.exe" "$1" 2>/dev/null | tr -d '\r' | cut -d' ' -f1
}

# Writes plans/NAME.txt (Windows lines) from standard input.
plan() {  # NAME
  sed 's/\r*$/\r/' >"$plans/$1.txt"
}

# Runs the plan NAME with the options given; its standard output and error
# go to NAME.out and NAME.err among the artifacts; prints its exit code.
run_plan() {  # NAME [OPTION...]
  local name=$1
  shift
  (cd "$WINEPREFIX/drive_c" && FERRULE_JOURNAL=$(z_drive "$JOURNAL") \
     exec "$WINE" 'C:\Ferrule\ferrule-run.exe' "$@" "C:\\Plans\\$name.txt" \
       </dev/null >"$ARTIFACTS/$name.out" 2>"$ARTIFACTS/$name.err")
  echo $?
}
out() { tr -d '\r' <"$ARTIFACTS/$1.out"; }
err() { tr -d '\r' <"$ARTIFACTS/$1.err" | grep -v '^wine: \|^[0-9a-f]*:\(fixme\|err\|warn\):'; }

# The verdict of a plan's line in the summary at the end.
verdict() {  # NAME LINE
  out "$1" | sed -nE "s/^  line $2 +.*  ([A-Za-z][a-z ]*)\$/\\1/p" | tail -n 1
}

machine_reset || e2e_end

# ------------------------------------------------------------- bad plans
plan unknown <<'EOF'
# a step no one knows
Instal Cronus database iso=C:\Images\BC14.iso
EOF
plan misspelt <<'EOF'
Install from DVD iso=C:\Images\BC14.iso

Copy MiddleTier instnce=Demo
EOF
plan hostile <<'EOF'
Install Cronus database iso=C:\Images\BC14.iso id="Demo|DROP"
EOF
for bad in unknown misspelt hostile; do
  before=$(journal_length)
  expect_eq "Bad plan $bad: exit code 2" "$(run_plan "$bad")" 2
  expect_eq "Bad plan $bad: no tool is started" "$(journal_length)" "$before"
  expect_eq "Bad plan $bad: nothing on standard output" "$(out "$bad")" ""
done
expect_line "Bad plan unknown: the file, the line and the steps there are" "$(err unknown)" \
  "C:\\Plans\\unknown.txt:2: \"Instal Cronus database\" is no step; the steps are: $(err unknown |
    sed -n 's/.*the steps are: //p' | head -n 1)"
expect_contains "Bad plan unknown: ... Install Cronus database among them" "$(err unknown)" "Install Cronus database, "
expect_line "Bad plan misspelt: the file, the line and the parameters the step takes" "$(err misspelt)" \
  'C:\Plans\misspelt.txt:3: Copy MiddleTier has no parameter "instnce"; it takes: sql, auth, login, password-env, id, credentials, install-to, shortcuts, media, iso, shorten'
expect_contains "Bad plan hostile: the value the window refuses" "$(err hostile)" \
  "C:\\Plans\\hostile.txt:1: Install Cronus database: database name "

# ------------------------------------------------------ the typical run
write_app_packages "$packages"
plan typical <<'EOF'
# The typical run: the image, the product, the demo database, a server
# instance with its clients, the licence and the extensions; then the
# instance and the database go again.
Install from DVD                 iso=C:\Images\BC14.iso
Install Cronus database
Copy MiddleTier
Copy Role Tailored Client
Copy Web Client
Install License                  licence=media
Install Extensions               app="C:\Apps\A Sales.app" app="C:\Apps\B Base.app" app="C:\Apps\C Reports.app"
Deinstall service                delete=yes
Delete Database                  delete=yes
EOF
expect_eq "Check: the typical plan is ready to run" "$(run_plan typical --check)" 0
expect_line "Check: ... and says so" "$(out typical)" 'C:\Plans\typical.txt: 9 steps, ready to run'
from=$(($(journal_length) + 1))
code=$(run_plan typical)
cp "$ARTIFACTS/typical.out" "$ARTIFACTS/log-typical.txt"
expect_eq "Typical: exit code 0" "$code" 0
for line in 4 5 6 7 8 9 10 11 12; do
  expect_eq "Typical: line $line is Done" "$(verdict typical "$line")" Done
done
expect_eq "Typical: one result line a step, each Done" \
  "$(out typical | grep -cE '^[0-9/]+ [0-9:]+ Done: ')" 9
expect_eq "Typical: no step failed" "$(out typical | grep -cE '^[0-9/]+ [0-9:]+ (Failed|Not checked): ')" 0
id=$(out typical | sed -nE 's/.* Done: database ([^ ]+) on .* is online.*/\1/p' | head -n 1)
expect_regex "Typical: the installation ID follows the image's version" "$id" '^14_0_29530_0_[0-9]{12}$'
expect_eq "Typical: the instance is gone again" "$(service_state "MicrosoftDynamicsNAVServer\$$id")" NONE
expect_eq "Typical: the database is gone again" "$(db_state "$id")" ""
expect_eq "Typical: no image stays mounted" "$(grep -c '^image | ' "$sim/images.txt" 2>/dev/null)" 0
expect_contains "Typical: the password of the certificate stays in PowerShell's environment" \
  "$(journal_records powershell "$from" | grep -F 'CERT_PFX_PASSWORD' | head -n 1 | journal_field env)" CERT_PFX_PASSWORD
log_folder="$WINEPREFIX/drive_c/ProgramData/Ferrule/Logs"
kept=$(grep -lF "Plan C:\\Plans\\typical.txt: 9 steps" "$log_folder"/* 2>/dev/null | head -n 1)
expect_ok "Typical: the activity log is kept as the window keeps it" test -n "$kept"

# What the plan composed for the tools against what the clicked typical run
# composed: the texts that change the machine, with start IDs, GUIDs and
# thumbprints masked. The window alone refreshes its lists and looks the
# instance up after each click: reads are left out.
composed() {  # JOURNAL FROM
  tail -n +"$2" "$1" 2>/dev/null | grep -vF '].[dbo].[Server Instance] where upper(' |
    grep -E '^\{"tool":"(setup|wscript|powershell|appcmd|sqlcmd)"' |
    grep -vE '^\{"tool":"appcmd","args":"[Ll]ist ' |
    grep -vE '^\{"tool":"sqlcmd",.*"input":""\}$' |
    grep -vE '^\{"tool":"sqlcmd",.*"input":"(select |USE \[[^]]*\]\\r\\nselect |SET NOCOUNT ON\\r\\nselect )' |
    sed -E -e 's/14_0_29530_0_[0-9]+/<ID>/g' \
      -e 's/[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}/<GUID>/g' \
      -e 's/\b[0-9A-F]{40}\b/<THUMBPRINT>/g' -e 's/"env":\{[^}]*\}/"env":{}/' |
    LC_ALL=C sort -u
}
composed "$JOURNAL" "$from" >"$ARTIFACTS/composed-plan.txt"
clicked="$FERRULE_BUILD_DIR/e2e-artifacts/typical_run/journal.jsonl"
if [ -f "$clicked" ]; then
  composed "$clicked" 1 >"$ARTIFACTS/composed-clicked.txt"
  expect_eq "Typical: the plan composes what the clicked run composed" \
    "$(diff "$ARTIFACTS/composed-clicked.txt" "$ARTIFACTS/composed-plan.txt" >"$ARTIFACTS/composed.diff"; echo $?)" 0
else
  echo "the clicked typical run left no journal: the comparison is left out"
fi
expect_ne "Typical: the plan composed batches, scripts and copies" "$(grep -c . "$ARTIFACTS/composed-plan.txt")" 0

# --------------------------------------- a plan run twice converges
# Named by its plan, a demo machine is made once: the second run finds each
# step's effect in place, makes nothing new and ends with exit code 0; the
# teardown run twice finds the instance and the database gone the second time.
plan twice <<'EOF'
Install from DVD                 iso=C:\Images\BC14.iso
Install Cronus database          id=Twice
Copy MiddleTier
Copy Role Tailored Client
Copy Web Client
Install License                  licence=media
EOF
plan twice-down <<'EOF'
Deinstall service                id=Twice delete=yes
Delete Database                  id=Twice delete=yes
EOF
expect_eq "Twice: the check is ready" "$(run_plan twice --check)" 0
expect_eq "Twice: the check gives no warning for a plan that names its installation" \
  "$(out twice | grep -c 'no id= is given')" 0
run_plan typical --check >/dev/null
expect_eq "Typical: the check warns that a plan without id= makes new names" \
  "$(out typical | grep -c '^warning: .*typical.txt:5: Install Cronus database: no id= is given')" 1
expect_eq "Twice: the first run ends with exit code 0" "$(run_plan twice)" 0
cp "$ARTIFACTS/twice.out" "$ARTIFACTS/log-twice-first.txt"
from=$(($(journal_length) + 1))
expect_eq "Twice: the second run ends with exit code 0" "$(run_plan twice)" 0
cp "$ARTIFACTS/twice.out" "$ARTIFACTS/log-twice-second.txt"
for line in 1 2 3 4 5 6; do
  expect_eq "Twice: line $line is Done the second time" "$(verdict twice "$line")" Done
done
expect_contains "Twice: the installed release is found in place" "$(out twice)" "was there already, nothing was installed"
expect_contains "Twice: the database is found in place" "$(out twice)" "database Twice was there already"
expect_eq "Twice: no database is restored or made again" \
  "$(sql_batches "$from" | grep -ciE 'restore database|create database|DROP DATABASE')" 0
expect_eq "Twice: no setup runs again" "$(journal_records setup "$from" | grep -c .)" 0
expect_eq "Twice: one database Twice" "$(db_state Twice | grep -c '^  database Twice ')" 1
expect_eq "Twice: the server instance runs" "$(service_state 'MicrosoftDynamicsNAVServer$Twice')" RUNNING
expect_eq "Twice: one web application" "$(grep -ciE '^app \| [^|]*/Twice(/WebClient)? \|' "$sim/iis.txt")" 1
expect_eq "Twice: the teardown ends with exit code 0" "$(run_plan twice-down)" 0
expect_eq "Twice: the instance is gone" "$(service_state 'MicrosoftDynamicsNAVServer$Twice')" NONE
expect_eq "Twice: the database is gone" "$(db_state Twice)" ""
expect_eq "Twice: the teardown run again ends with exit code 0" "$(run_plan twice-down)" 0
expect_contains "Twice: ... finding the instance gone" "$(out twice-down)" \
  "Done: no server instance of installation ID Twice is there (gone already), nothing was removed"
expect_contains "Twice: ... and the database gone" "$(out twice-down)" "Done: database Twice on "

# -------------------------------------- --check and the run agree
# What the run refuses, the check refuses, with the file and the line; the
# run of such a plan starts no tool.
plan nodelete <<'EOF'
Delete Database                  database=CRONUS
EOF
plan notabackup <<'EOF'
Restore database                 id=Zipped file=C:\Images\BC14.zip
EOF
plan toolong <<'EOF'
Copy MiddleTier                  media=C:\Media\BC14 id=BC_Demo_Company_20261218093005 credentials=NavUserPassword
EOF
for bad in nodelete notabackup toolong; do
  before=$(journal_length)
  expect_eq "Agree $bad: the check refuses it" "$(run_plan "$bad" --check)" 2
  cp "$ARTIFACTS/$bad.err" "$ARTIFACTS/$bad-check.err"
  expect_eq "Agree $bad: the run refuses it" "$(run_plan "$bad")" 2
  expect_eq "Agree $bad: ... with the same words" "$(err "$bad")" \
    "$(tr -d '\r' <"$ARTIFACTS/$bad-check.err" | grep -v '^wine: \|^[0-9a-f]*:\(fixme\|err\|warn\):')"
  expect_eq "Agree $bad: no tool is started" "$(journal_length)" "$before"
done
expect_contains "Agree nodelete: the confirmation is asked on the line" "$(err nodelete)" \
  'C:\Plans\nodelete.txt:1: Delete Database needs delete=yes on its own line'
expect_eq "Agree: CRONUS is still there" "$(db_state CRONUS | grep -c '^  database CRONUS ')" 1

# ------------------------------------------ a step whose SQL Server stops
plan stopped <<'EOF'
Set recovery to simple, shrink logfile   database=CRONUS
Delete all users from database           database=CRONUS delete=yes
EOF
machine_service MSSQLSERVER STOPPED
from=$(($(journal_length) + 1))
expect_eq "SQL stopped: exit code 1" "$(run_plan stopped)" 1
machine_service MSSQLSERVER RUNNING
expect_eq "SQL stopped: the first step failed" "$(verdict stopped 1)" Failed
expect_eq "SQL stopped: the second did not run" "$(verdict stopped 2)" "not run"
expect_regex "SQL stopped: its result line says no SQL Server answers" "$(out stopped)" \
  '^[0-9/]+ [0-9:]+ Failed: no SQL Server is selected$'
expect_line "SQL stopped: ... after the search found none running" "$(out stopped | sed -E 's/^[0-9/]+ [0-9:]+ //')" \
  'NO RUNNING SQL SERVER FOUND!' 
expect_eq "SQL stopped: no batch of a step is sent" \
  "$(sql_batches "$from" | grep -ciE 'SET RECOVERY|sp_dropuser|delete from')" 0

# --------------------------------------------- one Ferrule at a time
plan manual <<'EOF'
Set all NAV services to manual
EOF
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
before=$(journal_length)
expect_eq "Two: a plan while the window runs exits 4" "$(run_plan manual)" 4
expect_contains "Two: it names the window that runs" "$(err manual)" \
  "Ferrule runs already on this machine: the Ferrule window"
expect_eq "Two: it runs nothing" "$(journal_length)" "$before"
ferrule_stop
expect_eq "Two: once the window is gone the plan runs" "$(run_plan manual)" 0

# -------------------------------------------------- Ctrl+C in a restore
plan cut <<'EOF'
Install Cronus database   media=C:\Media\BC14 id=CutNAV
Copy MiddleTier
EOF
touch "$hold"
# The run is a process group of its own, so that Ctrl+C reaches it as a
# console's Ctrl+C reaches every program of the console: the runner and the
# programs it started there, sqlcmd among them (Wine turns the SIGINT of each
# into its CTRL_C_EVENT). A program in a process group of its own (or a
# console of its own) is not in the group.
(cd "$WINEPREFIX/drive_c" && FERRULE_JOURNAL=$(z_drive "$JOURNAL") FERRULE_SIM_HOLD_RESTORE='C:\hold-restore' \
   exec setsid "$WINE" 'C:\Ferrule\ferrule-run.exe' 'C:\Plans\cut.txt' </dev/null >"$ARTIFACTS/cut.out" 2>"$ARTIFACTS/cut.err") &
pid=$!
for _ in $(seq 600); do grep -q '50 percent processed' "$ARTIFACTS/cut.out" 2>/dev/null && break; sleep 0.1; done
expect_contains "Ctrl+C: the restore reports its progress" "$(out cut)" "50 percent processed."
group=$(ps -o pgid= -p "$pid" | tr -d ' ')
expect_eq "Ctrl+C: the run is a process group of its own" "$group" "$pid"
if [ "$group" = "$pid" ]; then kill -INT -- "-$pid" 2>/dev/null; else kill -INT "$pid" 2>/dev/null; fi
end_status "$pid" 60 >"$ARTIFACTS/cut-exit-status"
code=$(cat "$ARTIFACTS/cut-exit-status")
rm -f "$hold"
expect_eq "Ctrl+C: exit code 130" "$code" 130
expect_regex "Ctrl+C: sqlcmd was ended, the step named" "$(out cut)" \
  '^[0-9/]+ [0-9:]+ Ended by the user: [Ss][Qq][Ll][Cc][Mm][Dd](\.[Ee][Xx][Ee])? \(.+\)$'
expect_regex "Ctrl+C: the result line says so" "$(out cut)" \
  '^[0-9/]+ [0-9:]+ Failed: ended by the user during [Ss][Qq][Ll][Cc][Mm][Dd]'
expect_contains "Ctrl+C: the log names the step it cut" "$(out cut)" "Cut by Ctrl+C: step Install Cronus database (line 1)"
expect_eq "Ctrl+C: the next step did not run" "$(verdict cut 2)" "not run"
expect_eq "Ctrl+C: its step is cut" "$(verdict cut 1)" cut
expect_contains "Ctrl+C: the verdicts follow the log" "$(out cut | tail -n 3)" "Plan C:\Plans\cut.txt:"
# The restore held midway never finished: the empty database made for it
# holds none of the backup's files.
expect_eq "Ctrl+C: no file of the backup was restored" "$(db_state CutNAV | grep -c 'CutNAV_1.mdf')" 0
e2e_end
