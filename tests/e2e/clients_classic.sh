#!/usr/bin/env bash
# "Copy Classic Client" with the NAV 2009 media on the simulated machine: the
# Classic client lands in the installation folder named after the
# installation ID, the two 2009 Classic shortcuts point into it, and the
# extended stored procedures follow: the played SQL Server reports a 64-bit
# platform, so xp_ndo_x64.dll is stored as xp_ndo.dll below its program
# folder, and both procedures are dropped, added and granted; the result
# line reads them back.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/clients_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/clients_lib.sh"
e2e_begin clients_classic
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }

# Wine's folder dialog ignores the first selection of a session: the
# destination's dialog takes it (the media then set the destination again).
ui click choose_destination -- folder 'C:\Media' -- wait >/dev/null
ui click choose_media_folder -- folder 'C:\Media\NAV2009' -- answer ok >/dev/null
ui wait >/dev/null || fail "the media are read (Ready...)"
id=$(ui get installation_id)
install_to=$(ui get install_folder)
expect_eq "the Classic command is available for NAV 2009" "$(ui state copy_classic_client | grep -cw enabled)" 1

first=$(($(journal_length) + 1))
ui click copy_classic_client >/dev/null
ui --timeout 180 wait log 'grant execute on xp_ndo_enumusersids to [public]' >/dev/null ||
  fail "the command reaches the last grant"
ui --timeout 60 wait >/dev/null
log=$(ui log)
printf '%s\n' "$log" >"$ARTIFACTS/log.txt"
texts=$(log_texts "$log")
screenshot after-classic

# ------------------------------------------------------------ the client
folder="$install_to\\$id\\"
folder=${folder//\\\\/\\}
expect_line "the copy names the media's Classic folder and the ID's folder" "$texts" \
  "Copying classic client from C:\\Media\\NAV2009\\ClassicClient\\program files\\Microsoft Dynamics NAV\\60\\Classic\\ to $folder"
client_unix=$(winepath_unix "$folder")
expect_ok "fin.exe was copied into the installation folder" test -f "$client_unix/Classic/fin.exe"
expect_line "the shortcuts are reported" "$texts" "Shortcuts created on desktop"

links=$(desktop_links "$id")
printf '%s\n' "$links" >"$ARTIFACTS/links.txt"
expect_eq "two shortcuts in the installation's desktop folder" \
  "$(sed 's#.*/##' <<<"$links")" \
  $'Microsoft Dynamics NAV 2009 Classic With Microsoft SQL Server.lnk\nMicrosoft Dynamics NAV 2009 Classic.lnk'
classic_target="${folder}Classic\\fin.exe"
link=$(grep -F '/Microsoft Dynamics NAV 2009 Classic.lnk' <<<"$links")
info=$(lnkinfo "$link" 2>&1)
printf '%s\n' "$info" >"$ARTIFACTS/lnkinfo-classic.txt"
expect_eq "the Classic shortcut starts fin.exe" "$(lnk_field 'Local path' <<<"$info")" "$classic_target"
expect_eq "with the ID" "$(lnk_field 'Command line arguments' <<<"$info")" "id=$id"
expect_eq "in the client folder" "$(lnk_field 'Working directory' <<<"$info")" "${folder}Classic\\"
link=$(grep -F 'With Microsoft SQL Server.lnk' <<<"$links")
info=$(lnkinfo "$link" 2>&1)
printf '%s\n' "$info" >"$ARTIFACTS/lnkinfo-sql.txt"
computer=$(ui env COMPUTERNAME)
expect_eq "the SQL Server shortcut names server and database" "$(lnk_field 'Command line arguments' <<<"$info")" \
  "id=$id, servername=$computer, database=$id"

# ------------------------------------------- the extended stored procedures
expect_line "the platform record is found" "$texts" "platform found"
expect_line "the server is a 64-bit one" "$texts" "x64"
sqlroot='C:\Program Files\Microsoft SQL Server\MSSQL15.MSSQLSERVER\MSSQL'
target="$sqlroot\\ExtendedStoredProcedures\\xp_ndo.dll"
expect_line "the 64-bit library is installed" "$texts" \
  "Installing xp_ndo_X64.dll to $sqlroot\\ExtendedStoredProcedures\\"
expect_eq "xp_ndo_x64.dll is stored as xp_ndo.dll" "$(tr -d '\r' <"$(winepath_unix "$target")")" \
  "extended stored procedure, 64-bit"
args=$(journal_records sqlcmd "$first" | journal_field args)
printf '%s\n' "$args" >"$ARTIFACTS/sqlcmd-args.txt"
expect_eq "xp_msver is asked first" "$(journal_records sqlcmd "$first" | head -n 1 | journal_field input)" \
  "$(json_text $'xp_msver\r\ngo\r\n')"
batches=$(sed -nE 's/.* -Q \\"(.*)\\"$/\1/p' <<<"$args")
expected=
for proc in xp_ndo_enumusergroups xp_ndo_enumusersids; do
  expected+="sp_dropextendedproc '$proc'"$'\n'
  expected+="sp_addextendedproc '$proc', '${target//\\/\\\\}'"$'\n'
  expected+="grant execute on $proc to [public]"$'\n'
done
# The command's check reads them back after.
expected+="select name, dll_name from master.sys.extended_procedures where name in ('xp_ndo_enumusergroups', 'xp_ndo_enumusersids')"
expect_eq "both procedures are dropped, added and granted, in order, then read back" "$batches" "$expected"
expect_eq "the server holds both procedures in that library" \
  "$(cut -d'|' -f2- "$WINEPREFIX/drive_c/ferrule-sim/xprocs.txt" 2>/dev/null | tr -d '\r')" \
  " xp_ndo_enumusergroups | $target"$'\n'" xp_ndo_enumusersids | $target"
expect_eq "the first drop fails harmlessly" "$(grep -c "Cannot drop the procedure 'xp_ndo_enumusergroups'" <<<"$log")" 1
expect_eq "the busy state has ended" "$(ui state quit | grep -cw enabled)" 1

# "Install Extended Stored Procedures" on its own registers them once more
# and ends with what the server lists.
results='^(Done|Failed|Not checked): '
before=$(log_count "$results")
ui click install_xp >/dev/null
wait_log_beyond "$results" "$before"
result=$(log_texts "$(ui log)" | grep -E "$results" | tail -n 1)
expect_eq "the button's result names both procedures in the library" "$result" \
  "Done: xp_ndo_enumusergroups is registered with $target; xp_ndo_enumusersids is registered with $target"
e2e_end
