#!/usr/bin/env bash
# Paths on shares and beyond MAX_PATH on the simulated machine: the user's
# Desktop redirected to the share \\fileserver\users (User Shell Folders and
# Shell Folders), the Business Central 14 media on \\fileserver\media with
# their development environment in a folder whose path is longer than
# MAX_PATH, and an installation folder on \\fileserver\apps. The window
# proposes its shortcuts on the shared Desktop; a plan reads the media from
# the share (the index finds the deep file, the version is read from it),
# copies the RoleTailored client to the share of its installation folder and
# puts its shortcuts on the shared Desktop, with nothing of it on C:. A plan
# whose folder names end in a blank runs nothing.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/clients_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/clients_lib.sh"
e2e_begin share

shares="$WINEPREFIX/ferrule-shares"
plans="$WINEPREFIX/drive_c/Plans"
runner="$(dirname "$FERRULE_EXE")/ferrule-run.exe"
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer'
desktop='\\fileserver\users\me\Desktop'
media='\\fileserver\media\BC14'
apps='\\fileserver\apps\BC'
id=ShareDemo

# A value of the registry as reg prints it ("" when there is none).
reg_value() {  # KEY NAME
  "$WINE" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -nE "s/^ +$2 +REG_[A-Z_]+ +//p"
}
saved_user_desktop=$(reg_value "$shell_folders\\User Shell Folders" Desktop)
saved_desktop=$(reg_value "$shell_folders\\Shell Folders" Desktop)

machine_lib() {  # FUNCTION ARGS...
  # shellcheck disable=SC2016  # expanded by that bash
  bash -c '. "$1/sim/machine-lib.sh" && "${@:2}"' machine_lib "$E2E_SOURCE_DIR" "$@" \
    </dev/null >>"$ARTIFACTS/machine.log" 2>&1
}

# Every share goes, the Desktop is where it was, and no folder of this
# installation is left on C: (where a Desktop that is not read puts one).
share_cleanup() {
  for share in users media apps; do machine_lib machine_share "\\\\fileserver\\$share"; done
  rm -rf "$shares" "$plans"
  find "$WINEPREFIX/drive_c" -depth -type d -path "*/Microsoft Dynamics NAV/$id" -exec rm -rf {} + 2>/dev/null
  if [ -n "$saved_user_desktop" ]; then
    "$WINE" reg add "$shell_folders\\User Shell Folders" /v Desktop /t REG_EXPAND_SZ /d "$saved_user_desktop" /f \
      >/dev/null 2>&1
  fi
  if [ -n "$saved_desktop" ]; then
    "$WINE" reg add "$shell_folders\\Shell Folders" /v Desktop /t REG_SZ /d "$saved_desktop" /f >/dev/null 2>&1
  fi
}
trap 'share_cleanup; e2e_cleanup' EXIT
[ -f "$runner" ] || { fail "ferrule-run.exe is built" "$runner"; e2e_end; }
expect_ne "the Desktop's registry entry is read before it is changed" "$saved_user_desktop" ""
machine_reset || e2e_end
share_cleanup

# The shares, the Desktop on one, and the media on another: their
# development environment moved into a folder deeper than MAX_PATH.
mkdir -p "$shares/users/me/Desktop" "$shares/media" "$shares/apps/BC"
cp -r "$WINEPREFIX/drive_c/Media/BC14" "$shares/media/BC14"
rtc="RoleTailoredClient/program files/Microsoft Dynamics NAV/140/RoleTailored Client"
deep="DevelopmentEnvironment/$(printf 'e%.0s' {1..120})/$(printf 'f%.0s' {1..120})"
mkdir -p "$shares/media/BC14/$deep"
mv "$shares/media/BC14/$rtc/finsql.exe" "$shares/media/BC14/$deep/finsql.exe"
deep_windows="$media\\${deep//\//\\}\\finsql.exe"
expect_ok "the development environment lies deeper than MAX_PATH" test "${#deep_windows}" -gt 260
for share in users media apps; do
  machine_lib machine_share "\\\\fileserver\\$share" "$shares/$share" || fail "the share \\\\fileserver\\$share is made"
done
"$WINE" reg add "$shell_folders\\User Shell Folders" /v Desktop /t REG_EXPAND_SZ /d "$desktop" /f >/dev/null 2>&1
"$WINE" reg add "$shell_folders\\Shell Folders" /v Desktop /t REG_SZ /d "$desktop" /f >/dev/null 2>&1
expect_eq "the Desktop is redirected to the share" "$(reg_value "$shell_folders\\User Shell Folders" Desktop)" \
  "$desktop"

# --------------------------------------------------------------- the window
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }
window_id=$(ui get installation_id)
ui_logged click shortcut_all_users
ui_logged click shortcut_all_users
expect_line "the window puts the shortcuts on the shared Desktop" "$(log_texts "$(ui log)")" \
  "Shortcuts will be installed in $desktop\\Microsoft Dynamics NAV\\$window_id\\"
screenshot window
ferrule_stop

# ------------------------------------------------------------------ a plan
mkdir -p "$WINEPREFIX/drive_c/Ferrule" "$plans"
cp "$runner" "$WINEPREFIX/drive_c/Ferrule/ferrule-run.exe"
plan() {  # NAME: plans/NAME.txt (Windows lines) from standard input
  sed 's/\r*$/\r/' >"$plans/$1.txt"
}
run_plan() {  # NAME [OPTION...]: its exit code; NAME.out and NAME.err among the artifacts
  local name=$1
  shift
  (cd "$WINEPREFIX/drive_c" && FERRULE_JOURNAL=$(z_drive "$JOURNAL") \
     exec "$WINE" 'C:\Ferrule\ferrule-run.exe' "$@" "C:\\Plans\\$name.txt" \
       </dev/null >"$ARTIFACTS/$name.out" 2>"$ARTIFACTS/$name.err")
  echo $?
}
out() { tr -d '\r' <"$ARTIFACTS/$1.out" | sed -E 's#^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ##'; }
err() { tr -d '\r' <"$ARTIFACTS/$1.err" | grep -v '^wine: \|^[0-9a-f]*:\(fixme\|err\|warn\):'; }

plan blank <<EOF
Copy Role Tailored Client   media=$media id=$id install-to="$apps "
EOF
before=$(journal_length)
expect_eq "A folder name that ends in a blank: exit code 2" "$(run_plan blank)" 2
expect_contains "... the name is shown" "$(err blank)" \
  "install-to takes names that end in neither a dot nor a blank, which Windows drops: \"BC \""
expect_eq "... and nothing runs" "$(journal_length)" "$before"

plan rtc <<EOF
Copy Role Tailored Client   media=$media id=$id install-to=$apps
EOF
expect_eq "Plan: exit code 0" "$(run_plan rtc)" 0
log=$(out rtc)
printf '%s\n' "$log" >"$ARTIFACTS/log-rtc.txt"
expect_line "Media: the folder on the share is read" "$log" "$media"
expect_line "Media: the development environment is found deep in the index" "$log" "finSQL.exe found on DVD"
expect_line "Media: its version names the release" "$log" "Global NAV version: 14"
expect_line "Media: ... and the subversion" "$log" "NAV subversion: 0"
expect_line "Media: the languages below the share's installers folder" "$log" "Language(s): DK|W1|"
expect_line "Copy: from the share's client folder to the installation folder's share" "$log" \
  "Copying Role Tailored Client from $media\\${rtc//\//\\}\\ to $apps\\$id\\"
expect_ok "Copy: the client lies on the share" \
  test -f "$shares/apps/BC/$id/RoleTailored Client/Microsoft.Dynamics.Nav.Client.exe"
expect_eq "Copy: nothing of it lies on C:" \
  "$(find "$WINEPREFIX/drive_c" -path "*/$id/*" -name 'Microsoft.Dynamics.Nav.Client.exe' 2>/dev/null | wc -l)" 0
links=$(find "$shares/users/me/Desktop/Microsoft Dynamics NAV/$id" -name '*.lnk' 2>/dev/null | sort)
printf '%s\n' "$links" >"$ARTIFACTS/links.txt"
expect_eq "Shortcuts: the release's two on the shared Desktop" "$(sed 's#.*/##' <<<"$links" | sort)" \
  "$(printf '%s\n' 'Microsoft Dynamics 365 Business Central RoleTailored Client .lnk' \
     'Microsoft Dynamics 365 Business Central development environment.lnk' | sort)"
expect_eq "Shortcuts: none anywhere on C:" \
  "$(find "$WINEPREFIX/drive_c" -path "*/Microsoft Dynamics NAV/$id/*" 2>/dev/null | wc -l)" 0
client_link=$(grep -F '/Microsoft Dynamics 365 Business Central RoleTailored Client .lnk' <<<"$links")
info=$(lnkinfo "$client_link" 2>&1)
printf '%s\n' "$info" >"$ARTIFACTS/lnkinfo-client.txt"
expect_contains "Shortcuts: the client's starts the client on the share" "$info" \
  "$apps\\$id\\RoleTailored Client\\Microsoft.Dynamics.Nav.Client.exe"
expect_line "Plan: the media root closes the step" "$log" "Root: $media\\"
expect_regex "Plan: the step is Done" "$log" \
  '^Done: .*\\RoleTailored Client\\Microsoft\.Dynamics\.Nav\.Client\.exe and .*\.config are there$'
e2e_end
