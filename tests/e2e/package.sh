#!/usr/bin/env bash
# The release: scripts/package makes ferrule-<VERSION>.zip and its checksum;
# the zip unpacks to exactly ferrule.exe (the build's, its version resource
# carrying VERSION), ferrule-run.exe (the plan runner), ferrule.ini (the repository's defaults), README.txt
# (naming the version and every setting) and LICENSE.txt, in Windows lines.
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin package

version=$(tr -d ' \r\n' <"$E2E_SOURCE_DIR/VERSION")
release="$ARTIFACTS/release"
zip="ferrule-$version.zip"
if "$E2E_SOURCE_DIR/scripts/package" "$release" >"$ARTIFACTS/package.out" 2>&1; then
  pass "scripts/package makes a release"
else
  fail "scripts/package makes a release" "$(tail -n 5 "$ARTIFACTS/package.out")"
  e2e_end
fi
expect_eq "the zip and its checksum, named with the version" "$(cd "$release" && ls)" "$zip"$'\n'"$zip.sha256"
expect_ok "the checksum file checks the zip (sha256sum -c)" bash -c "cd '$release' && sha256sum --quiet -c '$zip.sha256'"

unpacked="$ARTIFACTS/unpacked"
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$release/$zip") || fail "the zip unpacks"
expect_eq "the zip holds the program, its settings, a README and the licence" \
  "$(cd "$unpacked" && find . -mindepth 1 | sort | tr '\n' ' ')" \
  "./LICENSE.txt ./README.txt ./ferrule-run.exe ./ferrule.exe ./ferrule.ini "
expect_ok "ferrule.exe is the one the build made" cmp "$unpacked/ferrule.exe" "$FERRULE_EXE"
expect_ok "ferrule-run.exe is the one the build made" cmp "$unpacked/ferrule-run.exe" "$(dirname "$FERRULE_EXE")/ferrule-run.exe"
expect_eq "its version resource carries VERSION" "$(ui version "$(z_drive "$unpacked/ferrule.exe")")" "$version.0"
expect_eq "ferrule.ini is the repository's" "$(tr -d '\r' <"$unpacked/ferrule.ini")" \
  "$(cat "$E2E_SOURCE_DIR/package/ferrule.ini")"
expect_eq "LICENSE.txt is the repository's licence" "$(tr -d '\r' <"$unpacked/LICENSE.txt")" \
  "$(cat "$E2E_SOURCE_DIR/LICENSE")"
for text in ferrule.ini README.txt LICENSE.txt; do
  expect_eq "$text has Windows line ends only" "$(grep -vc $'\r$' "$unpacked/$text")" 0
done
expect_eq "README.txt names the version" "$(head -n 1 "$unpacked/README.txt" | tr -d '\r')" "Ferrule $version"
unnamed=()
while IFS= read -r name; do
  grep -qw -- "$name" "$unpacked/README.txt" || unnamed+=("$name")
done < <(sed -nE 's/^([A-Za-z]+)=.*/\1/p' "$unpacked/ferrule.ini")
expect_eq "README.txt says what every setting of ferrule.ini means" "${unnamed[*]}" ""
e2e_end
