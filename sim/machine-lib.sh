# Sourced by install-machine.sh, reset-machine.sh and the sim tests: the
# Wine session of one prefix and the operations on its simulated machine.
#
# machine_begin PREFIX makes sure a wineserver runs for the prefix (the
# services live only as long as it does) and machine_end ends it again when
# machine_begin had to start it; a session's own wineserver is left alone.

_sim_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=sim/wine-env.sh
. "$_sim_here/wine-env.sh"

# The sa password when FERRULE_SIM_SA_PASSWORD does not name one.
SIM_DEFAULT_SA_PASSWORD='Sim-Sa#2019'

die() {
  echo "${0##*/}: $*" >&2
  exit 1
}

_sim_own_server=0

machine_begin() {
  export WINEPREFIX=$1
  # Exits at once with an error when a wineserver runs for the prefix already.
  if "$WINESERVER" -p >/dev/null 2>&1; then
    _sim_own_server=1
    trap machine_end EXIT
  fi
}

machine_end() {
  if [ "$_sim_own_server" = 1 ]; then
    "$WINESERVER" -k >/dev/null 2>&1 || true
    _sim_own_server=0
  fi
}

# The state that `sc query` reports (RUNNING, STOPPED, ...); empty when the
# service does not exist.
service_state() {
  "$WINE" sc query "$1" 2>/dev/null | tr -d '\r' | sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'
}

service_exists() { [ -n "$(service_state "$1")" ]; }

# Starts or stops a service and waits until it reports the state (RUNNING
# or STOPPED) the request leads to.
service_set() {  # NAME RUNNING|STOPPED
  local name=$1 wanted=$2 state i
  state=$(service_state "$name")
  [ -n "$state" ] || die "no service $name"
  [ "$state" = "$wanted" ] && return 0
  if [ "$wanted" = RUNNING ]; then
    "$WINE" sc start "$name" >/dev/null 2>&1 || true
  else
    "$WINE" sc stop "$name" >/dev/null 2>&1 || true
  fi
  for i in $(seq 100); do
    state=$(service_state "$name")
    [ "$state" = "$wanted" ] && return 0
    sleep 0.2
  done
  die "service $name is $state, not $wanted"
}

# DOMAIN\USER of the prefix's account in upper case, as the played SQL
# Server knows the Windows login.
windows_login() {
  "$WINE" cmd /c 'echo %USERDOMAIN%\%USERNAME%' 2>/dev/null | tr -d '\r\n' | tr '[:lower:]' '[:upper:]'
}

# Dismounts every image the machine's state lists as mounted, as a user
# would, with the played PowerShell; their drives go away.
machine_dismount_images() {
  local folder="$WINEPREFIX/drive_c/ferrule-sim" letter path quoted
  [ -f "$folder/images.txt" ] || return 0
  while IFS='|' read -r _ letter path; do
    path=${path# }
    [ -n "$path" ] || continue
    quoted=${path//"'"/"''"}
    "$WINE" powershell.exe -ExecutionPolicy Bypass -NoProfile \
      -Command "& dismount-diskimage -imagepath '$quoted'" </dev/null >/dev/null 2>&1 || true
  done < <(grep '^image | ' "$folder/images.txt" | tr -d '\r')
  if grep -q '^image | ' "$folder/images.txt"; then
    die "images stay mounted: $(grep '^image | ' "$folder/images.txt" | tr '\n' ' ')"
  fi
  rm -rf "$folder/mounted"
  # A drive whose removal the mount manager did not finish leaves its link to
  # a copy that is gone: the letter is free again.
  local link
  for link in "$WINEPREFIX/dosdevices/"?:; do
    [ -L "$link" ] || continue
    case $(readlink "$link") in */ferrule-sim/mounted/*) rm -f "$link" ;; esac
  done
}

# Every scenario starts from here: the initial state, the default instance
# running, the named instance and the agent stopped, no image mounted, no
# machine certificate, IIS with nothing but its Default Web Site, and no
# machine profile (an English machine).
machine_reset() {
  local folder="$WINEPREFIX/drive_c/ferrule-sim"
  [ -f "$folder/sqlstate.initial.txt" ] || die "$WINEPREFIX has no simulated machine: run install-machine.sh"
  cp "$folder/sqlstate.initial.txt" "$folder/sqlstate.txt.new"
  mv -f "$folder/sqlstate.txt.new" "$folder/sqlstate.txt"
  service_set MSSQLSERVER RUNNING
  service_set 'MSSQL$SQLEXPRESS' STOPPED
  service_set SQLSERVERAGENT STOPPED
  machine_dismount_images
  rm -f "$folder/certificates.txt"
  machine_uninstall_products
  rm -f "$folder/iis.txt"
  rm -rf "$WINEPREFIX/drive_c/inetpub/wwwroot"
  mkdir -p "$WINEPREFIX/drive_c/inetpub/wwwroot"
  rm -f "$folder/xprocs.txt"
  rm -f "$folder/profile.txt"
}

# Sets a fact of the machine profile (C:\ferrule-sim\profile.txt, read by
# the played tools): the line of that fact is replaced, or appended.
profile_set() {  # PREFIX NAME VALUE
  local file="$1/drive_c/ferrule-sim/profile.txt" name=$2 value=$3
  mkdir -p "$(dirname "$file")"
  touch "$file"
  grep -v -i "^[[:space:]]*$name[[:space:]]" "$file" >"$file.new" || true
  printf '%s %s\r\n' "$name" "$value" >>"$file.new"
  mv -f "$file.new" "$file"
}

# Takes away what the media's played setup.exe installed (services,
# Uninstall entries, folders): the setup of each media uninstalls its own
# release. The NetFx3 feature is off again.
machine_uninstall_products() {
  local folder="$WINEPREFIX/drive_c/ferrule-sim" media name
  if grep -q '^install | ' "$folder/setup.txt" 2>/dev/null; then
    for media in "$WINEPREFIX/drive_c/Media"/*/; do
      name=$(basename "$media")
      [ -f "$media/setup.exe" ] || continue
      FERRULE_JOURNAL='' "$WINE" "C:\\Media\\$name\\setup.exe" /uninstall /quiet </dev/null >/dev/null 2>&1 || true
    done
    if grep -q '^install | ' "$folder/setup.txt"; then
      die "setup leaves installs behind: $(grep '^install | ' "$folder/setup.txt" | tr '\n' ' ')"
    fi
  fi
  rm -f "$folder/features.txt"
}
