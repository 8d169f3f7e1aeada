#!/usr/bin/env bash
# Choosing installation media by folder, one release after the other, on
# the simulated machine (nothing of the product installed): the version the
# media hold, their languages, where the product would go, the credential
# types it offers, the installation ID named after the version, and the
# message that this version is not installed.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin media_folders
ferrule_start || { fail "ferrule.exe comes up"; e2e_end; }

# The first folder selection the driver makes in a Wine session is ignored
# by Wine's folder dialog (it stays on the desktop); the installation
# destination's dialog takes that one, where nothing is indexed.
ui click choose_destination -- folder 'C:\Media' -- wait >/dev/null

start_id=$(ui get installation_id)
program_files_x86=$(ui env 'ProgramFiles(X86)')
[ -n "$start_id" ] && [ -n "$program_files_x86" ] || fail "the start ID and the program folder can be read"

# Media folder, product version, languages; in rising versions, since the
# credential types only grow.
releases=(
  'NAV2009|6.0.32012.0|DK|W1|'
  'NAV2013|7.0.33781.0|DK|W1|'
  'NAV2013 R2|7.1.35473.0|DK|W1|'
  'NAV2017|10.0.13682.0|DK|W1|'
  'NAV2018|11.0.19394.0|DK|NL|W1|'
  'BC14|14.0.29530.0|DK|W1|'
  'BC23|23.1.11877.0|DK|W1|'
)
for release in "${releases[@]}"; do
  name=${release%%|*}
  rest=${release#*|}
  version=${rest%%|*}
  languages=${rest#*|}
  major=${version%%.*}
  minor=${version#*.}
  minor=${minor%%.*}
  folder="C:\\Media\\$name"

  # The folder dialog's title and text, then the message box's caption and text.
  dialogs=$(ui click choose_media_folder -- folder "$folder" -- answer ok)
  expect_line "$name: the folder dialog asks for the installation source" "$dialogs" "Select Installation Source"
  if [ "$major" -ge 12 ]; then product='Microsoft Dynamics 365'; else product='Microsoft Dynamics NAV'; fi
  expect_line "$name: the message box is \"Version not installed\"" "$dialogs" "Version not installed"
  expect_contains "$name: nothing of $major.$minor is installed" "$dialogs" \
    "There is no installation for $product for version $major.$minor. This may result on non working services or clients."

  log=$(ui wait -- log) || fail "$name: the command ends (Ready...)"
  printf '%s\n' "$log" >"$ARTIFACTS/log-$name.txt"
  # This command's lines: from the chosen folder, which the command logs first.
  texts=$(log_texts "$log" | FOLDER=$folder awk '$0 == ENVIRON["FOLDER"] { n = NR } { line[NR] = $0 }
    END { for (i = n; i <= NR && n; i++) print line[i] }')
  expect_line "$name: the media's major version" "$texts" "Global NAV version: $major"
  expect_line "$name: the media's subversion" "$texts" "NAV subversion: $minor"
  expect_line "$name: the media's languages" "$texts" "Language(s): $languages"

  # The installation source, folder and ID (one line each), then the credential types.
  fields=$(ui get installation_source -- get install_folder -- get installation_id -- get credential_type items)
  expect_eq "$name: the media field shows the product version" "$(sed -n 1p <<<"$fields")" "On DVD: $version"
  if [ "$major" -ge 12 ]; then
    install_to="$program_files_x86\\Microsoft Dynamics 365 Business Central\\"
  else
    install_to="$program_files_x86\\Microsoft Dynamics NAV"
  fi
  expect_eq "$name: the install-into folder" "$(sed -n 2p <<<"$fields")" "$install_to"
  expect_eq "$name: the installation ID names the version" "$(sed -n 3p <<<"$fields")" "${version//./_}_$start_id"
  credentials=$'Windows\nUserName'
  [ "$major" -ge 7 ] && credentials+=$'\nNavUserPassword'
  [ "$major" -ge 20 ] && credentials+=$'\nAccessControlService'
  expect_eq "$name: the credential types offered" "$(sed -n '4,$p' <<<"$fields")" "$credentials"
done
screenshot after-media

expect_eq "media folders mount no disk image" "$(journal_records powershell | grep -ci diskimage)" 0
e2e_end
