#!/usr/bin/env bash
# Lays out the simulated installation media of every release in
# releases.txt, and an ISO image of each.
#
#   sim/media/make-media.sh BUILDDIR
#
# The programs come from BUILDDIR/sim/bin/media/<release id> (the windows
# build makes them, each with its version resource); the media go to
# BUILDDIR/sim/media/<release>/ and the images to
# BUILDDIR/sim/media/iso/<release>.iso. The images are real ISO 9660 images
# with Joliet names, made with genisoimage (or xorrisofs, or mkisofs).
#
# A release's media, with F its product folder (major and minor version one
# after the other: 60, 71, 110, 231):
#   setup.exe
#   ServiceTier\program files\Microsoft Dynamics NAV\F\Service\
#       Microsoft.Dynamics.Nav.Server.exe (+ .config), CustomSettings.config,
#       from 7.0 the management module (Microsoft.Dynamics.Nav.Management.dll,
#       .psm1, navadmintool.ps1), from 9.0 Microsoft.Dynamics.Nav.Apps.Management.dll
#   RoleTailoredClient\program files\Microsoft Dynamics NAV\F\RoleTailored Client\
#       finsql.exe (releases with a development environment), ClientUserSettings.config,
#       Microsoft.Dynamics.Nav.Client.exe, Microsoft.Dynamics.Framework.UI.Winforms.dll
#   ClassicClient\program files\Microsoft Dynamics NAV\60\Classic\fin.exe,
#       xp_ndo.dll, xp_ndo_x64.dll (6.0 only)
#   installers\<language>\Server\... (with PFiles\...\F\Service\<language>\ resources), ...\RTC\... and, up to 10.0 with a web
#       client, ...\Webclient\PFILES\Microsoft Dynamics NAV\F\Web Client\...
#   SQLDemoDatabase\CommonAppData\Microsoft\Microsoft Dynamics NAV\F\Database\
#       Demo Database NAV (M-m).bak (BC from 12; 6.0: a .mdf alone), cronus.flf up to 21,
#       cronus.bclicense from 22
#
# A licence file is text the played licence cmdlets read: a first line
# "Microsoft Software License Information", then "Licensed to:", "Serial
# number:" and "Expires:" lines. Each release's demo licence has a serial
# number and an expiry of its own (4800000 + major * 1000 + minor * 10, the
# end of year 2030 + major); the demo database carries the same licence.
#   web client, from 10.0:
#       10.0   WebClient\PFiles\Microsoft Dynamics NAV\F\Web Client\ (web.config, Instanceweb.config)
#       11-13  WebClient\Microsoft Dynamics NAV\F\Web Client\ (web.config, navsettings.json) and
#              ...\Web Client\WebPublish\ (appsettings.json, web.config)
#       14-22  the same with instanceweb.config
#       23-    ...\Web Client\instanceweb.config and ...\Web Client\WebPublish\
#              (appsettings.json, web.config)
set -euo pipefail

build=${1:?usage: make-media.sh BUILDDIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin="$build/sim/bin/media"
out="$build/sim/media"

die() {
  echo "make-media: $*" >&2
  exit 1
}

iso_tool=
for candidate in genisoimage xorrisofs mkisofs; do
  if command -v "$candidate" >/dev/null 2>&1; then
    iso_tool=$candidate
    break
  fi
done

# A small text file; its content names what it stands for.
put() {  # PATH TEXT
  mkdir -p "$(dirname "$1")"
  printf '%s\r\n' "$2" >"$1"
}

program() {  # SOURCE TARGET
  [ -f "$1" ] || die "$1 is missing: build the windows preset first"
  mkdir -p "$(dirname "$2")"
  cp "$1" "$2"
}

config() {  # PATH ROOT-ELEMENT
  put "$1" "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<$2>
  <appSettings>
    <add key=\"ServerInstance\" value=\"DynamicsNAV\" />
    <add key=\"ClientServicesPort\" value=\"7046\" />
  </appSettings>
</$2>"
}

# The server's CustomSettings.config: every key a new server instance sets.
custom_settings() {  # PATH
  local key lines=
  for key in DatabaseServer DatabaseInstance DatabaseName ServerInstance ServicesCertificateThumbprint \
    CertificateThumbprint ClientServicesCertificateThumbprint ClientServicesCredentialType \
    EnableSymbolLoadingAtServerStartup DeveloperServicesEnabled ValidAudiences \
    ClientServicesFederationMetadataLocation ADOpenIDMetadataLocation AppIdUri WSFederationLoginEndpoint \
    ODataServicesPort ODataServicesSSLEnabled SOAPServicesPort SOAPServicesSSLEnabled PublicODataBaseUrl \
    PublicSOAPBaseUrl AzureActiveDirectoryClientID PublicWebBaseUrl ClientServicesPort ManagementServicesPort; do
    lines+="    <add key=\"$key\" value=\"media\" />"$'\r\n'
  done
  put "$1" "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<appSettings>
${lines}</appSettings>"
}

# The demo licence of a release, as the text of a licence file.
licence_text() {  # MAJOR MINOR PRODUCT
  printf 'Microsoft Software License Information\r\nLicensed to: CRONUS International Ltd.\r\nSerial number: %s\r\nExpires: %s-12-31\r\nProduct: %s' \
    "$((4800000 + $1 * 1000 + $2 * 10))" "$((2030 + $1))" "$3"
}

make_release() {  # NAME VERSION DEVELOPMENT LANGUAGES
  local name=$1 version=$2 development=$3 languages=$4
  local id=${name//[^A-Za-z0-9_]/_}
  local file_version=${version%%+*}
  local major=${file_version%%.*} rest=${file_version#*.}
  local minor=${rest%%.*}
  local folder="$major$minor"
  local media="$out/$name"
  local from="$bin/$id"
  local nav='Microsoft Dynamics NAV'
  rm -rf "$media"
  mkdir -p "$media"

  # setup.exe is the tool stub, which plays the product's setup by its file name.
  program "$build/sim/bin/toolstub.exe" "$media/setup.exe"

  local service="$media/ServiceTier/program files/$nav/$folder/Service"
  program "$from/Microsoft.Dynamics.Nav.Server.exe" "$service/Microsoft.Dynamics.Nav.Server.exe"
  config "$service/Microsoft.Dynamics.Nav.Server.exe.config" configuration
  custom_settings "$service/CustomSettings.config"
  if [ "$major" -ge 7 ]; then
    put "$service/Microsoft.Dynamics.Nav.Management.dll" "management module $version"
    put "$service/Microsoft.Dynamics.Nav.Management.psm1" "# management module $version"
    put "$service/navadmintool.ps1" "# administration shell $version"
  fi
  if [ "$major" -ge 9 ]; then
    put "$service/Microsoft.Dynamics.Nav.Apps.Management.dll" "apps management module $version"
  fi
  local product=NAV
  [ "$major" -ge 12 ] && product=BC
  local licence
  licence=$(licence_text "$major" "$minor" "$product $major.$minor")

  local client="$media/RoleTailoredClient/program files/$nav/$folder/RoleTailored Client"
  if [ "$development" = yes ]; then
    program "$from/finsql.exe" "$client/finsql.exe"
  fi
  put "$client/ClientUserSettings.config" "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<configuration>
  <appSettings>
    <add key=\"Server\" value=\"localhost\" />
    <add key=\"ClientServicesPort\" value=\"7046\" />
    <add key=\"ServerInstance\" value=\"DynamicsNAV$folder\" />
    <add key=\"ClientServicesCredentialType\" value=\"Windows\" />
    <add key=\"UnknownSpnHint\" value=\"\" />
    <add key=\"ClientCredentialType\" value=\"Windows\" />
  </appSettings>
</configuration>"
  put "$client/Microsoft.Dynamics.Nav.Client.exe" "role tailored client $version"
  put "$client/Microsoft.Dynamics.Framework.UI.Winforms.dll" "client framework $version"

  if [ "$major" -eq 6 ]; then
    local classic="$media/ClassicClient/program files/$nav/$folder/Classic"
    program "$from/fin.exe" "$classic/fin.exe"
    put "$classic/xp_ndo.dll" "extended stored procedure, 32-bit"
    put "$classic/xp_ndo_x64.dll" "extended stored procedure, 64-bit"
  fi

  local language
  for language in $languages; do
    local installers="$media/installers/$language"
    put "$installers/Server/Server.$language.msi" "server installer $language $version"
    put "$installers/RTC/RoleTailoredClient.$language.msi" "client installer $language $version"
    put "$installers/Server/PFiles/$nav/$folder/Service/$language/Microsoft.Dynamics.Nav.Server.resources.dll" \
      "server resources $language $version"
    if [ "$major" -eq 10 ]; then
      put "$installers/Webclient/PFILES/$nav/$folder/Web Client/Resources/$language.resources.dll" \
        "web client resources $language $version"
    fi
  done

  local database="$media/SQLDemoDatabase/CommonAppData/Microsoft/$nav/$folder/Database"
  # The demo database: a simulated backup listing its files (the played
  # sqlcmd restores from it), or for 6.0 a data file alone to attach.
  local demo="Demo Database $product ($major-$minor)"
  local dbversion=$((major * 10000 + minor * 1000 + 200))
  local dblicence
  dblicence="licence CRONUS International Ltd. | $((4800000 + major * 1000 + minor * 10)) | $((2030 + major))-12-31"
  mkdir -p "$database"
  if [ "$major" -eq 6 ]; then
    printf 'ferrule-sim database file | %s | %s_Data\r\nversion %s\r\n%s\r\n' "$demo" "$demo" "$dbversion" \
      "$dblicence" >"$database/$demo.mdf"
  else
    printf 'ferrule-sim backup | 1 of 1\r\nversion %s\r\n%s\r\nfile ROWS | %s_Data | C:\\SQL\\%s_Data.mdf\r\nfile LOG | %s_Log | C:\\SQL\\%s_Log.ldf\r\n' \
      "$dbversion" "$dblicence" "$demo" "$demo" "$demo" "$demo" >"$database/$demo.bak"
  fi
  if [ "$major" -ge 22 ]; then
    put "$database/cronus.bclicense" "$licence"
  else
    put "$database/cronus.flf" "$licence"
  fi

  if [ "$major" -eq 10 ]; then
    local web="$media/WebClient/PFiles/$nav/$folder/Web Client"
    config "$web/web.config" configuration
    put "$web/Instanceweb.config" "<configuration />"
  elif [ "$major" -ge 11 ]; then
    local web="$media/WebClient/$nav/$folder/Web Client"
    if [ "$major" -ge 23 ]; then
      put "$web/instanceweb.config" "<configuration />"
      put "$web/WebPublish/appsettings.json" "{ \"NAVWebSettings\": { \"Server\": \"localhost\" } }"
      config "$web/WebPublish/web.config" configuration
    else
      config "$web/web.config" configuration
      put "$web/navsettings.json" "{ \"NAVWebSettings\": { \"Server\": \"localhost\" } }"
      [ "$major" -ge 14 ] && put "$web/instanceweb.config" "<configuration />"
      put "$web/WebPublish/appsettings.json" "{ \"NAVWebSettings\": { \"Server\": \"localhost\" } }"
      config "$web/WebPublish/web.config" configuration
    fi
  fi

  if [ -n "$iso_tool" ]; then
    local label=${id^^}
    "$iso_tool" -quiet -J -joliet-long -R -V "${label:0:32}" -o "$out/iso/$name.iso" "$media" ||
      die "$iso_tool failed for $name"
  fi
}

mkdir -p "$out"
rm -rf "$out/iso"
mkdir -p "$out/iso"
[ -n "$iso_tool" ] || echo "make-media: no genisoimage, xorrisofs or mkisofs: the media get no ISO images" >&2

while IFS='|' read -r name version development languages; do
  name=$(echo "$name" | sed 's/^ *//; s/ *$//')
  [ -z "$name" ] || [ "${name:0:1}" = "#" ] && continue
  version=${version// /}
  development=${development// /}
  languages=$(echo "$languages" | sed 's/^ *//; s/ *$//')
  make_release "$name" "$version" "$development" "$languages"
done <"$here/releases.txt"

touch "$out/.made"
