# shellcheck shell=bash
# What the database scenarios share: the machine's files seen from Linux,
# the SQL batches of the journal, and the SQL Server state.

state_file="$WINEPREFIX/drive_c/ferrule-sim/sqlstate.txt"
data_dir='C:\Program Files\Microsoft SQL Server\MSSQL15.MSSQLSERVER\MSSQL\DATA'
log_dir='C:\SQLLogs\MSSQLSERVER'

# The Linux path of a path on the prefix's C: drive.
c_file() {  # C:\PATH
  local p=${1#C:\\}
  printf '%s/drive_c/%s' "$WINEPREFIX" "${p//\\//}"
}

# Every batch sqlcmd received from journal record FROM on, one a line, its
# line breaks as "|" (JSON escapes kept otherwise): the -i file's text, or
# the -Q query.
sql_batches() {  # FROM
  journal_records sqlcmd "$1" | while IFS= read -r record; do
    input=$(journal_field input <<<"$record")
    if [ -n "$input" ]; then
      printf '%s\n' "$input" | sed 's/\\r\\n/|/g'
    else
      journal_field args <<<"$record" | sed -E 's/^.* -Q \\"(.*)\\"$/\1/'
    fi
  done
}

# Whether the lines of TEXT hold the parts, each in a later line than the one before.
in_order() {  # TEXT PART...
  local text=$1
  shift
  PARTS=$(printf '%s\n' "$@") awk '
    BEGIN { n = split(ENVIRON["PARTS"], part, "\n"); i = 1 }
    i <= n && index($0, part[i]) { i++ }
    END { if (i <= n) { print "missing or out of order: " part[i]; exit 1 } }' <<<"$text"
}

expect_in_order() {  # DESCRIPTION TEXT PART...
  local description=$1 text=$2 why
  shift 2
  if why=$(in_order "$text" "$@"); then pass "$description"; else fail "$description" "$why"; fi
}

# The lines of one database of the default instance in the state file.
db_state() {  # NAME
  NAME=$1 awk '/^server / { local = ($2 == "MSSQLSERVER") }
    local && /^  database / { on = (substr($0, 12, length(ENVIRON["NAME"]) + 3) == ENVIRON["NAME"] " | ") }
    local && on && NF' "$state_file" | tr -d '\r'
}

# Waits until more than COUNT stamped log lines match PATTERN (grep -E).
# A line logged after the command's last program run through the shell
# (which lets the window answer) shows only once the command has ended.
wait_log_count() {  # PATTERN COUNT
  local _
  for _ in $(seq 1200); do
    [ "$(log_count "$1")" -gt "$2" ] && return 0
    sleep 0.25
  done
  fail "a log line matching \"$1\" comes"
  return 1
}

# A backup split into two files, each naming the same two database files, in
# the prefix's C:\Backups (backups: its Linux path).
make_split_backup() {
  backups="$WINEPREFIX/drive_c/Backups"
  rm -rf "$backups"
  mkdir -p "$backups"
  for part in 1 2; do
    printf 'ferrule-sim backup | %s of 2\r\nversion 80190\r\nfile ROWS | NAV_Data | C:\\SQL\\NAV_Data.mdf\r\nfile LOG | NAV_Log | C:\\SQL\\NAV_Log.ldf\r\n' \
      "$part" >"$backups/nav-$part.bak"
  done
}
