#!/usr/bin/env bash
# "Copy Role Tailored Client" with the NAV 2013 R2 and the Business Central 14
# media on the simulated machine: the client lands in the folder of the
# server instance name, the client settings file in the roaming profile
# carries this machine, the instance and the credential type, and the
# release's two shortcuts start the client with that settings file and the
# development environment on this installation's database. The NAV 2013 R2
# media get a NewSetup.cmd for the run, which is started on the client folder.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=tests/e2e/clients_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/clients_lib.sh"
e2e_begin clients_rtc
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }

hook_script="$WINEPREFIX/drive_c/Media/NAV2013 R2/NewSetup.cmd"
hook_output="$WINEPREFIX/drive_c/ferrule-sim/newsetup-ran.txt"
rm -f "$hook_output"
printf '@echo off\r\necho %%~1> C:\\ferrule-sim\\newsetup-ran.txt\r\n' >"$hook_script"
trap 'rm -f "$hook_script"; e2e_cleanup' EXIT

computer=$(ui env COMPUTERNAME)
appdata=$(ui env APPDATA)
# Wine's folder dialog ignores the first selection of a session: the
# destination's dialog takes it (the media then set the destination again).
ui click choose_destination -- folder 'C:\Media' -- wait >/dev/null

# Media folder, client link name, development environment link name.
releases=(
  'NAV2013 R2|Microsoft Dynamics NAV 2013 R2 |Microsoft Dynamics NAV 2013 R2 development environment'
  'BC14|Microsoft Dynamics 365 Business Central RoleTailored Client |Microsoft Dynamics 365 Business Central development environment'
)
for release in "${releases[@]}"; do
  IFS='|' read -r media client_link development_link <<<"$release"
  ui click choose_media_folder -- folder "C:\\Media\\$media" -- answer ok >/dev/null
  ui wait >/dev/null || fail "$media: the media are read (Ready...)"
  id=$(ui get installation_id)
  name=$id  # digits and "_" only; Windows authentication adds no suffix
  install_to=$(ui get install_folder)
  expect_word "$media: the RoleTailored command is available" "$(ui state copy_rtc)" enabled

  before=$(log_count '^Root: ')
  ui click copy_rtc >/dev/null
  wait_log_beyond '^Root: ' "$before"
  log=$(ui log)
  printf '%s\n' "$log" >"$ARTIFACTS/log-$media.txt"
  texts=$(log_texts "$log" | awk -v from="Copying Role Tailored Client from " \
    'index($0, from) == 1 { n = NR } { line[NR] = $0 } END { for (i = n; i <= NR && n; i++) print line[i] }')
  screenshot "after-$media"

  folder="$install_to\\$name\\"
  folder=${folder//\\\\/\\}
  expect_contains "$media: the copy names the instance's folder" "$(head -n 1 <<<"$texts")" " to $folder"
  client="${folder}RoleTailored Client\\"
  expect_ok "$media: the client was copied" test -f "$(winepath_unix "${client}Microsoft.Dynamics.Nav.Client.exe")"

  settings="$appdata\\$name.config"
  config=$(tr -d '\r' <"$(winepath_unix "$settings")" 2>/dev/null)
  printf '%s\n' "$config" >"$ARTIFACTS/settings-$media.config"
  expect_xml "$media: the settings file is XML" "$(winepath_unix "$settings")"
  expect_line "$media: the settings name this machine" "$config" "    <add key=\"Server\" value=\"$computer\" />"
  expect_line "$media: the server instance" "$config" "    <add key=\"ServerInstance\" value=\"$name\" />"
  expect_line "$media: the SPN hint" "$config" \
    "    <add key=\"UnknownSpnHint\" value=\"(net.tcp://$computer:7046/$name/Service)=NoSpn;\" />"
  expect_line "$media: the service credential type" "$config" \
    "    <add key=\"ClientServicesCredentialType\" value=\"Windows\" />"
  expect_line "$media: the client credential type" "$config" "    <add key=\"ClientCredentialType\" value=\"Windows\" />"
  expect_line "$media: other keys stay" "$config" "    <add key=\"ClientServicesPort\" value=\"7046\" />"

  links=$(desktop_links "$id")
  printf '%s\n' "$links" >"$ARTIFACTS/links-$media.txt"
  expect_eq "$media: the release's two shortcuts" "$(sed 's#.*/##' <<<"$links" | sort)" \
    "$(printf '%s.lnk\n%s.lnk\n' "$client_link" "$development_link" | sort)"
  info=$(lnkinfo "$(grep -F "/$client_link.lnk" <<<"$links")" 2>&1)
  printf '%s\n' "$info" >"$ARTIFACTS/lnkinfo-client-$media.txt"
  expect_eq "$media: the client shortcut starts the client" "$(lnk_field 'Local path' <<<"$info")" \
    "${client}Microsoft.Dynamics.Nav.Client.exe"
  expect_eq "$media: with the settings file" "$(lnk_field 'Command line arguments' <<<"$info")" \
    "-settings:\"$settings\""
  expect_eq "$media: in the client folder" "$(lnk_field 'Working directory' <<<"$info")" "$client"
  info=$(lnkinfo "$(grep -F "/$development_link.lnk" <<<"$links")" 2>&1)
  printf '%s\n' "$info" >"$ARTIFACTS/lnkinfo-development-$media.txt"
  expect_eq "$media: the development environment shortcut starts finsql.exe" \
    "$(lnk_field 'Local path' <<<"$info")" "${client}finsql.exe"
  expect_eq "$media: on this installation's database" "$(lnk_field 'Command line arguments' <<<"$info")" \
    "id=$name, servername=$computer, database=$id"
  expect_line "$media: the shortcuts are reported" "$texts" "Shortcut created on desktop"
  # The refresh after the command may log its server instance lookup behind it.
  # Its closing line is the media root; the check and the result line follow it.
  expect_eq "$media: the command ends with the media root" \
    "$(awk '$0 == "Shortcut created on desktop" { on = 1; next } on && $0 == "-------------" { exit }
            on && /^Checking / { exit } on { last = $0 } END { print last }' <<<"$texts")" \
    "Root: C:\\Media\\$media\\"
  expect_regex "$media: the result line names the client and its settings" "$texts" \
    '^Done: .*\\RoleTailored Client\\Microsoft\.Dynamics\.Nav\.Client\.exe and .*\.config are there$'
  [ "$media" = 'NAV2013 R2' ] && hook_folder=${client%\\}
done

# The NAV 2013 R2 media carried the set-up script: it ran on that client folder.
expect_line "the set-up script hook is logged" "$(log_texts "$(cat "$ARTIFACTS/log-NAV2013 R2.txt")")" \
  "running \"C:\\Media\\NAV2013 R2\\newsetup.cmd\" \"$hook_folder\""
expect_eq "the script received the client folder" "$(tr -d '\r' <"$hook_output" 2>/dev/null)" "$hook_folder"
e2e_end
