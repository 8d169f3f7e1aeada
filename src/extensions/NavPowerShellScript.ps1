
#don't change anything below this line-----------------------------------------------------------------------------------------------------
param($serverinstance,$filepath,$SyncAllPublishers=$False)

# Find location of de navadmintool.ps1 module (usually c:\program files\Microsoft Dynamics 365 Business Central\<Version>\Service\navadmintool.ps1)
$ServiceLocation = (get-itemproperty -path HKLM:\SYSTEM\CurrentControlSet\Services\MicrosoftDynamicsNAVServer`$$serverinstance -ea SilentlyContinue).ImagePath
if ([string]::IsNullOrWhitespace($ServiceLocation)) {
  write-host "Could not locate serverinstance or no serverinstance provided. Exit script"
  return
}
if ($Servicelocation.indexof('"') -ge 0) {
  $ServiceLocation = $ServiceLocation.split('"')[1]
}
$ServiceLocation = Split-path -path $ServiceLocation

import-module "$ServiceLocation\Microsoft.dynamics.nav.management.dll" -verbose
import-module "$ServiceLocation\Microsoft.dynamics.nav.apps.management.dll" -verbose

$KillScript=0
if ($null -eq $filepath)
{
    $filepath=split-path -path $MyInvocation.MyCommand.Path
}

do {
  write-host "install"
  $NumberOfErrors=$error.count
  $Error.clear()
  write-host "--------------------------Publish-NavApp----------------------------------------"
  $apps=Get-Childitem "$filepath" -filter *.app
  Foreach ($app in $apps) {
    $AppInfo=Get-navappinfo -path $app.FullName
    write-host "--> install $($appinfo.Name)"
    $AppInfoInstalled=Get-Navappinfo -serverinstance $Serverinstance | Where-Object -Property AppId -eq $appinfo.AppId
    if ($null -eq $appinfoInstalled) {   
      if ($KillScript -eq 0) 
      { publish-navapp -ServerInstance $ServerInstance -Path $app.fullname -SkipVerification -ea SilentlyContinue } 
      else
      { publish-navapp -ServerInstance $ServerInstance -Path $app.fullname -SkipVerification } 
    } else 
    { write-host "A version of $($appinfo.name) with version $($AppInfoInstalled.version) was already published"
  }
}

  if ($error.count -eq $NumberOfErrors -and $NumberOfErrors -gt 0) 
  {
    if ($KillScript -eq 1) 
    {
      write-host "Number of errors has not been reduced. Killing script"
      return
    }
    $KillScript++
  }
  if ($error.count -eq 0)
  {
    write-host "Publish-navapp ready. Continue to install apps"
  }
} while ($error.count -gt 0 -and $KillScript -lt 2)

if ($killscript -eq 0) {
  if ($SyncAllPublishers -eq $False) { 
    $appinfo=Get-NavAppInfo $ServerInstance | Where-Object Publisher -eq 'Quillmark'
  } else {
    $appinfo=Get-NavAppInfo $ServerInstance
  }
  write-host "--------------------------Sync-navapp----------------------------------------"
  foreach ($app in $appinfo) 
  {
    $app.name
    sync-navapp -serverinstance $ServerInstance -name $app.name -force
  }
  write-host "-------------------------Install-navapp---------------------------------------"
  foreach ($App in $appinfo)
  {
    $app.name
    install-navapp $ServerInstance -Name $app.name -Force
  }
}
  




