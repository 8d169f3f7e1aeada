#!/usr/bin/env bash
# Choosing installation media as ISO images: the image is mounted with the
# played PowerShell and its drive becomes the installation source; choosing
# another image dismounts the first; a path with a single quote and a blank
# travels with the quote doubled; Quit dismounts the last image and leaves
# no drive behind.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin media_iso
# While this file exists the played tools wait before they answer: it holds
# the exit sequence in its dismount, so that its log can be read.
FERRULE_SIM_HOLD=$(z_drive "$ARTIFACTS/hold")
export FERRULE_SIM_HOLD
images="$WINEPREFIX/drive_c/ferrule-sim/images.txt"
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
start_id=$(ui get installation_id)

# The lines of the log from the last one that is exactly FIRST on.
log_from() {  # FIRST
  log_texts "$(ui log)" | FIRST=$1 awk '$0 == ENVIRON["FIRST"] { n = NR } { line[NR] = $0 }
    END { for (i = n; i <= NR && n; i++) print line[i] }'
}

mounted_letter() {  # IMAGE PATH: its drive letter in the machine's state
  grep -F "| $1" "$images" 2>/dev/null | sed -n 's/^image | \(.\) | .*/\1/p'
}

drive_exists() {  # LETTER
  "$WINE" cmd /c "if exist $1:\\setup.exe (echo yes) else (echo no)" </dev/null 2>/dev/null | tr -d '\r'
}

# ---------------------------------------------------------- the first image
dialog=$(ui click choose_iso -- openfile 'C:\Images\BC14.iso')
expect_line "the open-file dialog asks for an ISO" "$dialog" "Select Installation Source ISO"
box=$(ui answer ok)
expect_contains "BC14 is not installed" "$box" "There is no installation for Microsoft Dynamics 365 for version 14.0."
ui wait >/dev/null || fail "the command ends (Ready...)"
texts=$(log_from 'Mounting ISO C:\Images\BC14.iso')
printf '%s\n' "$texts" >"$ARTIFACTS/log-bc14.txt"
letter=$(mounted_letter 'C:\Images\BC14.iso')
expect_eq "the image is mounted on one drive" "${#letter}" 1
expect_line "the mount's output reaches the log" "$texts" "Driveletter=$letter"
expect_eq "the media field shows the image's version" "$(ui get installation_source)" "On DVD: 14.0.29530.0"
expect_line "the image's languages" "$texts" "Language(s): DK|W1|"
expect_line "the image's major version" "$texts" "Global NAV version: 14"
expect_eq "the installation ID names the version" "$(ui get installation_id)" "14_0_29530_0_$start_id"

# ------------------------------------ a second image, a quote and a blank
quoted="C:\\Images\\O''Neil BC14.iso"
dialog=$(ui click choose_iso -- openfile "C:\\Images\\O'Neil BC14.iso")
box=$(ui answer ok)
ui wait >/dev/null || fail "the second command ends (Ready...)"
texts=$(log_from 'Dismounting ISO C:\Images\BC14.iso')
printf '%s\n' "$texts" >"$ARTIFACTS/log-oneil.txt"
expect_eq "the first image is dismounted before the second is mounted" \
  "$(grep -E '^(Dismounting|Mounting) ISO ' <<<"$texts")" \
  "Dismounting ISO C:\\Images\\BC14.iso"$'\n'"Mounting ISO $quoted"
second=$(mounted_letter "C:\\Images\\O'Neil BC14.iso")
# Dismounted first, the first image's letter is free again for the second.
expect_eq "the second image takes the letter the first one freed" "$second" "$letter"
expect_eq "the machine holds only the second image" "$(grep -c '^image | ' "$images")|${#second}" "1|1"
expect_line "its drive letter reaches the log" "$texts" "Driveletter=$second"
expect_eq "the media field shows its version" "$(ui get installation_source)" "On DVD: 14.0.29530.0"
mount_script="& mount-diskimage -imagepath '$quoted'"$'\r\n'
mount_script+="\$d = (Get-diskimage '$quoted' | Get-Volume).DriveLetter"$'\r\n'"write Driveletter=\$d"$'\r\n'
mount_script+=$'\r\n'  # the runner ends every script file with one more line break
expect_eq "PowerShell received the mount script with the quote doubled" \
  "$(journal_records powershell | journal_field input | grep -cxF "$(json_text "$mount_script")")" 1

# ------------------------------------------------------------------ Quit
touch "$ARTIFACTS/hold"
pid=$FERRULE_PID
ui click quit >/dev/null
if ui --timeout 60 wait log "Dismounting ISO $quoted" >/dev/null; then
  texts=$(log_from "Dismounting ISO $quoted")
  pass "Quit dismounts the mounted image"
else
  texts=
  fail "Quit dismounts the mounted image"
fi
printf '%s\n' "$texts" >"$ARTIFACTS/log-quit.txt"
expect_eq "Quit names the image as it was mounted, the quote doubled" "$(head -n 1 <<<"$texts")" \
  "Dismounting ISO $quoted"
rm -f "$ARTIFACTS/hold"
# Waited for in this shell: a command substitution's subshell cannot wait
# for a process of its parent that ends while it waits.
end_status "$pid" 60 >"$ARTIFACTS/exit-status"
expect_eq "the program ends with 0" "$(cat "$ARTIFACTS/exit-status")" 0
FERRULE_PID=
expect_eq "the last PowerShell call is that dismount" "$(journal_records powershell | tail -n 1 | journal_field input)" \
  "$(json_text "& dismount-diskimage -imagepath '$quoted'"$'\r\n\r\n')"
expect_eq "no image stays mounted" "$(grep -c '^image | ' "$images")" 0
expect_eq "no drive stays" "$(drive_exists "$second")" no
e2e_end
