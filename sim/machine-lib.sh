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

# ------------------------------------------------------------------ sqlcmd

# The releases of sqlcmd a machine may have, each where its setup puts it:
# the folder below C:\Program Files\Microsoft SQL Server, and the value
# under HKLM\SOFTWARE\Microsoft\Microsoft SQL Server\<key>\Tools\ClientSetup
# that names it. The played sqlcmd knows its release by that folder
# (sim/toolstub/sqlcmd_release.cpp holds the same folders).
#   2005  SQL Server 2005's tools            90\Tools\Binn                    key 90, Path
#   2019  Command Line Utilities 15 on ODBC  Client SDK\ODBC\170\Tools\Binn   key 150, ODBCToolsPath
#         Driver 17 (the default)
#   2025  Command Line Utilities 17 on ODBC  Client SDK\ODBC\180\Tools\Binn   key 170, ODBCToolsPath
#         Driver 18
SIM_SQLCMD_RELEASES='2005 2019 2025'
SIM_DEFAULT_SQLCMD=2019

_sqlcmd_release() {  # RELEASE: sets _sqlcmd_folder, _sqlcmd_key, _sqlcmd_value
  case $1 in
    2005) _sqlcmd_folder='90\Tools\Binn' _sqlcmd_key=90 _sqlcmd_value=Path ;;
    2019) _sqlcmd_folder='Client SDK\ODBC\170\Tools\Binn' _sqlcmd_key=150 _sqlcmd_value=ODBCToolsPath ;;
    2025) _sqlcmd_folder='Client SDK\ODBC\180\Tools\Binn' _sqlcmd_key=170 _sqlcmd_value=ODBCToolsPath ;;
    *) return 1 ;;
  esac
}

_sim_sql_root='C:\Program Files\Microsoft SQL Server'
_sim_environment='HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager\Environment'

# The Windows path of a release's folder, with the final backslash, and its
# Linux path.
_sqlcmd_windows_folder() { printf '%s\\%s\\' "$_sim_sql_root" "$1"; }
_sqlcmd_unix_folder() { printf '%s/drive_c/Program Files/Microsoft SQL Server/%s' "$WINEPREFIX" "${1//\\//}"; }

# The machine's PATH (HKLM's, which Wine gives every program started from
# Linux), one entry a line, without the folders of any release of sqlcmd.
_path_without_sqlcmd() {
  local path entry release own
  path=$("$WINE" reg query "$_sim_environment" /v PATH 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *PATH  *REG_EXPAND_SZ  *//p')
  [ -n "$path" ] || die "the machine has no PATH of type REG_EXPAND_SZ in $_sim_environment"
  local -a entries
  IFS=';' read -r -a entries <<<"$path"
  for entry in "${entries[@]}"; do
    [ -n "$entry" ] || continue
    own=no
    for release in $SIM_SQLCMD_RELEASES; do
      _sqlcmd_release "$release"
      # Windows compares folders without regard to case.
      [ "$(printf '%s' "${entry%\\}" | tr '[:upper:]' '[:lower:]')" = \
        "$(printf '%s\\%s' "$_sim_sql_root" "$_sqlcmd_folder" | tr '[:upper:]' '[:lower:]')" ] && own=yes
    done
    [ "$own" = yes ] || printf '%s\n' "$entry"
  done
}

# A .reg file's text of a string: backslashes and quotes escaped.
_reg_sz() { local s=${1//\\/\\\\}; printf '"%s"' "${s//\"/\\\"}"; }
# A .reg file's hex(2) data (REG_EXPAND_SZ): UTF-16LE with the closing zero.
_reg_expand_sz() {
  printf '%s\0' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//; s/ /,/g'
}

# Gives the machine that release of sqlcmd and no other, as its setup leaves
# a machine: every release's SQLCMD.EXE, its registry key and its PATH entry
# go (and a sqlcmd.exe in the system folder, which older machines of this
# simulation had), then the release's folder gets the tool stub as
# SQLCMD.EXE, its ClientSetup value names the folder (with the final
# backslash) and the folder is appended to the machine's PATH. Programs
# started afterwards find it by its bare name.
machine_sqlcmd() {  # RELEASE
  local wanted=$1 release folder entries path stub="$WINEPREFIX/drive_c/ferrule-sim/bin/toolstub.exe"
  _sqlcmd_release "$wanted" || die "machine_sqlcmd: no sqlcmd release '$wanted' (there are: $SIM_SQLCMD_RELEASES)"
  [ -f "$stub" ] || die "$WINEPREFIX has no tool stub in C:\\ferrule-sim\\bin: run install-machine.sh"
  rm -f "$WINEPREFIX/drive_c/ferrule-sim/sqlcmd-release.txt" "$WINEPREFIX/drive_c/windows/system32/sqlcmd.exe"
  for release in $SIM_SQLCMD_RELEASES; do
    _sqlcmd_release "$release"
    folder=$(_sqlcmd_unix_folder "$_sqlcmd_folder")
    rm -f "$folder/SQLCMD.EXE"
    # The folders an uninstall leaves empty go with it, up to SQL Server's own.
    while [ -d "$folder" ] && [ "${folder##*/}" != 'Microsoft SQL Server' ] && rmdir "$folder" 2>/dev/null; do
      folder=${folder%/*}
    done
  done

  entries=$(_path_without_sqlcmd) || exit 1
  _sqlcmd_release "$wanted"
  path="$(printf '%s' "$entries" | tr '\n' ';');$(_sqlcmd_windows_folder "$_sqlcmd_folder")"
  local reg="$WINEPREFIX/drive_c/ferrule-sim/sqlcmd.reg"
  # Wine's reg reads the data of hex(2) values as UTF-16 only from a UTF-16 file.
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    for release in $SIM_SQLCMD_RELEASES; do
      _sqlcmd_release "$release"
      printf '[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\%s]\r\n\r\n' "$_sqlcmd_key"
    done
    _sqlcmd_release "$wanted"
    printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL Server\\%s\\Tools\\ClientSetup]\r\n' "$_sqlcmd_key"
    printf '"%s"=%s\r\n\r\n' "$_sqlcmd_value" "$(_reg_sz "$(_sqlcmd_windows_folder "$_sqlcmd_folder")")"
    printf '[%s]\r\n"PATH"=hex(2):%s\r\n' "$_sim_environment" "$(_reg_expand_sz "$path")"
  } | iconv -f UTF-8 -t UTF-16LE | { printf '\xFF\xFE'; cat; } >"$reg"
  "$WINE" reg import 'C:\ferrule-sim\sqlcmd.reg' >/dev/null 2>&1 || die "machine_sqlcmd $wanted: reg import failed"
  rm -f "$reg"

  folder=$(_sqlcmd_unix_folder "$_sqlcmd_folder")
  mkdir -p "$folder"
  cp "$stub" "$folder/SQLCMD.EXE.new"
  mv -f "$folder/SQLCMD.EXE.new" "$folder/SQLCMD.EXE"
  printf '%s\n' "$wanted" >"$WINEPREFIX/drive_c/ferrule-sim/sqlcmd-release.txt"
}

# The default release of sqlcmd, installed anew unless the machine has it
# from the last machine_sqlcmd and its program is the stub's present build.
machine_default_sqlcmd() {
  local folder="$WINEPREFIX/drive_c/ferrule-sim"
  _sqlcmd_release "$SIM_DEFAULT_SQLCMD"
  if [ "$(cat "$folder/sqlcmd-release.txt" 2>/dev/null)" = "$SIM_DEFAULT_SQLCMD" ] &&
     cmp -s "$folder/bin/toolstub.exe" "$(_sqlcmd_unix_folder "$_sqlcmd_folder")/SQLCMD.EXE"; then
    return 0
  fi
  machine_sqlcmd "$SIM_DEFAULT_SQLCMD"
}

# Every scenario starts from here: the initial state, the default instance
# running, the named instance and the agent stopped, no image mounted, no
# machine certificate, IIS with nothing but its Default Web Site, the
# default release of sqlcmd alone, and no machine profile (an English
# machine).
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
  machine_windows default
  machine_default_sqlcmd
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

# The Windows release the machine reports to every program started after
# this: Wine's own version setting (HKCU\Software\Wine, Version), which is
# what RtlGetVersion and GetVersionEx answer from, for Ferrule and the played
# tools alike. "default" takes the setting away: the release the prefix was
# prepared with (Windows 10) again.
machine_windows() {  # 6.1|6.2|6.3|10.0|default
  local name
  case $1 in
    6.1) name=win7 ;;
    6.2) name=win8 ;;
    6.3) name=win81 ;;
    10.0) name=win10 ;;
    default)
      "$WINE" reg delete 'HKCU\Software\Wine' /v Version /f </dev/null >/dev/null 2>&1 || true
      return 0 ;;
    *) die "machine_windows: no Windows release '$1' (6.1, 6.2, 6.3, 10.0 or default)" ;;
  esac
  # Into a file, not a pipe: a first Wine program of a session starts the
  # services, which keep a pipe open.
  local said
  said=$(mktemp)
  if ! "$WINE" reg add 'HKCU\Software\Wine' /v Version /d "$name" /f </dev/null >"$said" 2>&1; then
    die "machine_windows $1: reg add HKCU\\Software\\Wine Version failed: $(tr -d '\r' <"$said"; rm -f "$said")"
  fi
  rm -f "$said"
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

# Makes the Linux folder DIR the share \\SERVER\SHARE of the machine: Wine
# finds \\server\share\... through the prefix's dosdevices/unc/server/share,
# for every Windows program alike. Without DIR the share goes again.
machine_share() {  # '\\SERVER\SHARE' [DIR]
  local name=$1 dir=${2:-} server share link
  [[ $name =~ ^\\\\([^\\/]+)\\([^\\/]+)$ ]] || die "machine_share: \"$name\" is not \\\\server\\share"
  server=${BASH_REMATCH[1],,}
  share=${BASH_REMATCH[2],,}
  link="$WINEPREFIX/dosdevices/unc/$server/$share"
  if [ -z "$dir" ]; then
    rm -f "$link"
    rmdir "$WINEPREFIX/dosdevices/unc/$server" "$WINEPREFIX/dosdevices/unc" 2>/dev/null || true
    return 0
  fi
  [ -d "$dir" ] || die "machine_share: no folder $dir"
  mkdir -p "${link%/*}"
  ln -sfn "$(cd "$dir" && pwd)" "$link"
}
