#!/usr/bin/env bash
# Installs the simulated SQL Server machine into a prepared Wine prefix.
#
#   sim/install-machine.sh PREFIX BUILDDIR
#
# PREFIX was made by prepare-prefix.sh; BUILDDIR is the windows build
# directory (the programs are taken from BUILDDIR/sim/bin). Running it again
# is harmless: files are copied anew, existing services are kept, and the
# machine ends in the state reset-machine.sh gives it.
#
# Put into the prefix:
#   C:\ferrule-sim\bin\toolstub.exe              the tool stub, from which machine_sqlcmd
#                                                (machine-lib.sh) installs a release of sqlcmd
#   ...\Microsoft SQL Server\Client SDK\ODBC\170\Tools\Binn\SQLCMD.EXE
#                                                the tool stub, playing the default sqlcmd
#                                                (SQL Server 2019's, on ODBC Driver 17), with
#                                                its ClientSetup key and its PATH entry
#   C:\windows\system32\powershell.exe (and ...\WindowsPowerShell\v1.0\)
#                                                the tool stub, playing PowerShell
#   C:\windows\system32\inetsrv\appcmd.exe        the tool stub, playing IIS's appcmd;
#                                                the InetStp key and C:\inetpub\wwwroot
#   C:\windows\system32\wscript.exe               the tool stub in front of Wine's
#                                                wscript, kept as C:\ferrule-sim\wine\wscript.exe
#   ...\MSSQL15.MSSQLSERVER\MSSQL\Binn\sqlservr.exe  service MSSQLSERVER (2019, auto start)
#   ...\MSSQL15.MSSQLSERVER\MSSQL\Binn\SQLAGENT.EXE  service SQLSERVERAGENT (demand start)
#   ...\MSSQL16.SQLEXPRESS\MSSQL\Binn\sqlservr.exe   service MSSQL$SQLEXPRESS (2022, demand start)
#   the Setup keys with SQLPath, the instance-name map
#   C:\ferrule-sim\sqlstate.initial.txt          the initial state (sim/sqlstate.initial.txt)
#   C:\Media\<release>\                          the installation media (sim/media)
#   C:\Images\<release>.iso                       their ISO images, and BC14's once more
#                                                as C:\Images\O'Neil BC14.iso
#
# FERRULE_SIM_SA_PASSWORD sets the password of the SQL login sa.
set -euo pipefail

prefix=${1:?usage: install-machine.sh PREFIX BUILDDIR}
build=${2:?usage: install-machine.sh PREFIX BUILDDIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=sim/machine-lib.sh
. "$here/machine-lib.sh"

bin="$build/sim/bin"
for program in toolstub.exe sql2019/sqlservr.exe sql2019/SQLAGENT.exe sql2022/sqlservr.exe; do
  [ -f "$bin/$program" ] || die "$bin/$program is missing: build the windows preset first"
done
media="$build/sim/media"
[ -f "$media/.made" ] || die "$media holds no media: build the windows preset first"
[ -d "$prefix/drive_c/windows/system32" ] || die "$prefix is no prepared Wine prefix"
machine_begin "$prefix"

drive="$prefix/drive_c"
sql="$drive/Program Files/Microsoft SQL Server"
default_binn="$sql/MSSQL15.MSSQLSERVER/MSSQL/Binn"
express_binn="$sql/MSSQL16.SQLEXPRESS/MSSQL/Binn"

# --------------------------------------------------------------- programs
mkdir -p "$default_binn" "$express_binn" "$sql/MSSQL15.MSSQLSERVER/MSSQL/DATA" \
  "$sql/MSSQL16.SQLEXPRESS/MSSQL/DATA" "$drive/SQLLogs/MSSQLSERVER" "$drive/ferrule-sim"
# A running service keeps its program open; a copy beside it and a rename
# replace it all the same.
install_file() {
  cp "$1" "$2.new"
  mv -f "$2.new" "$2"
}
# sqlcmd is installed by the reset below (machine_sqlcmd), from this copy.
mkdir -p "$drive/ferrule-sim/bin"
install_file "$bin/toolstub.exe" "$drive/ferrule-sim/bin/toolstub.exe"
install_file "$bin/toolstub.exe" "$drive/windows/system32/powershell.exe"
mkdir -p "$drive/windows/system32/WindowsPowerShell/v1.0"
install_file "$bin/toolstub.exe" "$drive/windows/system32/WindowsPowerShell/v1.0/powershell.exe"
# Wine's own wscript stays behind the stub, under its own file name (it
# loads its type library from the file it runs from). A second install finds
# the stub in place and keeps the copy made by the first.
wine_wscript="$drive/ferrule-sim/wine/wscript.exe"
if head -c 256 "$drive/windows/system32/wscript.exe" | grep -aq 'Wine builtin DLL'; then
  mkdir -p "$(dirname "$wine_wscript")"
  install_file "$drive/windows/system32/wscript.exe" "$wine_wscript"
fi
[ -f "$wine_wscript" ] || die "Wine's wscript.exe is neither in system32 nor kept in $wine_wscript"
install_file "$bin/toolstub.exe" "$drive/windows/system32/wscript.exe"
mkdir -p "$drive/windows/system32/inetsrv" "$drive/inetpub/wwwroot"
install_file "$bin/toolstub.exe" "$drive/windows/system32/inetsrv/appcmd.exe"
install_file "$bin/sql2019/sqlservr.exe" "$default_binn/sqlservr.exe"
install_file "$bin/sql2019/SQLAGENT.exe" "$default_binn/SQLAGENT.EXE"
install_file "$bin/sql2022/sqlservr.exe" "$express_binn/sqlservr.exe"

# --------------------------------------------------------------- services
create_service() {  # NAME DISPLAYNAME BINPATH START
  if service_exists "$1"; then return 0; fi
  "$WINE" sc create "$1" binPath= "$3" DisplayName= "$2" start= "$4" >/dev/null 2>&1 || true
  service_exists "$1" || die "sc create $1 failed"
}
create_service MSSQLSERVER "SQL Server (MSSQLSERVER)" \
  "\"C:\\Program Files\\Microsoft SQL Server\\MSSQL15.MSSQLSERVER\\MSSQL\\Binn\\sqlservr.exe\" -sMSSQLSERVER" auto
create_service 'MSSQL$SQLEXPRESS' "SQL Server (SQLEXPRESS)" \
  "\"C:\\Program Files\\Microsoft SQL Server\\MSSQL16.SQLEXPRESS\\MSSQL\\Binn\\sqlservr.exe\" -sSQLEXPRESS" demand
create_service SQLSERVERAGENT "SQL Server Agent (MSSQLSERVER)" \
  "\"C:\\Program Files\\Microsoft SQL Server\\MSSQL15.MSSQLSERVER\\MSSQL\\Binn\\SQLAGENT.EXE\" -i MSSQLSERVER" demand

# --------------------------------------------------------------- registry
reg_sz() {  # KEY NAME VALUE
  "$WINE" reg add "$1" /v "$2" /t REG_SZ /d "$3" /f >/dev/null 2>&1 || die "reg add $1 $2 failed"
}
# Wine has programs of its own under these names and would prefer them to
# files in the system folder; native first makes the stub run. Wine's
# wscript, kept elsewhere, is a builtin and still loads as one. Shortcuts
# that the program makes stay inside the prefix: no menu entries or
# .desktop files on the Linux side.
overrides='HKCU\Software\Wine\DllOverrides'
reg_sz "$overrides" powershell.exe native,builtin
reg_sz "$overrides" wscript.exe native,builtin
reg_sz "$overrides" winemenubuilder.exe ''
root15='C:\Program Files\Microsoft SQL Server\MSSQL15.MSSQLSERVER\MSSQL'
root16='C:\Program Files\Microsoft SQL Server\MSSQL16.SQLEXPRESS\MSSQL'
reg_sz 'HKLM\SOFTWARE\Microsoft\MSSQLServer\Setup' SQLPath "$root15"
reg_sz 'HKLM\SOFTWARE\Microsoft\Microsoft SQL Server\Instance Names\SQL' MSSQLSERVER MSSQL15.MSSQLSERVER
reg_sz 'HKLM\SOFTWARE\Microsoft\Microsoft SQL Server\Instance Names\SQL' SQLEXPRESS MSSQL16.SQLEXPRESS
reg_sz 'HKLM\SOFTWARE\Microsoft\Microsoft SQL Server\MSSQL15.MSSQLSERVER\Setup' SQLPath "$root15"
reg_sz 'HKLM\SOFTWARE\Microsoft\Microsoft SQL Server\MSSQL16.SQLEXPRESS\Setup' SQLPath "$root16"

# IIS as its setup leaves it: where appcmd and the web root are.
inetstp='HKLM\SOFTWARE\Microsoft\InetStp'
reg_sz "$inetstp" InstallPath 'C:\Windows\System32\inetsrv'
"$WINE" reg add "$inetstp" /v PathWWWRoot /t REG_EXPAND_SZ /d '%SystemDrive%\inetpub\wwwroot' /f >/dev/null 2>&1 ||
  die "reg add $inetstp PathWWWRoot failed"
"$WINE" reg add "$inetstp" /v MajorVersion /t REG_DWORD /d 10 /f >/dev/null 2>&1 || die "reg add $inetstp MajorVersion failed"

# ------------------------------------------------------------------ state
login=$(windows_login)
[ -n "$login" ] || die "cannot learn the Windows account of the prefix"
sa_password=${FERRULE_SIM_SA_PASSWORD:-$SIM_DEFAULT_SA_PASSWORD}
shopt -u patsub_replacement 2>/dev/null || true  # "&" in a password is a character
state=$(<"$here/sqlstate.initial.txt")
state=${state//@WINDOWS_LOGIN@/$login}
state=${state//@SA_PASSWORD@/$sa_password}
printf '%s\n' "$state" >"$drive/ferrule-sim/sqlstate.initial.txt.new"
mv -f "$drive/ferrule-sim/sqlstate.initial.txt.new" "$drive/ferrule-sim/sqlstate.initial.txt"

# ------------------------------------------------------------------ media
# Mounted images are let go first: their drives show copies of the old ones.
machine_dismount_images
rm -rf "$drive/Media" "$drive/Images"
mkdir -p "$drive/Media" "$drive/Images"
for release in "$media"/*/; do
  release=${release%/}
  [ "${release##*/}" = iso ] && continue
  cp -R "$release" "$drive/Media/"
done
if compgen -G "$media/iso/*.iso" >/dev/null; then
  cp "$media"/iso/*.iso "$drive/Images/"
  # A file name with a quote and a blank, for the quoting of the mount scripts.
  cp "$media/iso/BC14.iso" "$drive/Images/O'Neil BC14.iso"
else
  echo "install-machine: $media/iso holds no ISO images (no genisoimage at build time?)" >&2
fi

machine_reset
machine_end
echo "install-machine: $prefix holds the simulated SQL Server machine (Windows login $login)"
