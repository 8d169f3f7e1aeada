# Recording stand-ins for every command the program's scripts call, dot-sourced
# by psrun.ps1. Each cmdlet is declared with the parameters its documentation
# gives (the positional ones at their positions, the switches as switches), so
# that PowerShell's own binder decides which value lands in which parameter.
# A stand-in writes down what it was bound and answers with just enough for the
# script to go on; none of them touches the machine.
#
# Table: Name = @{ Pos = positional parameters in order; Val = named parameters
# taking a value; Sw = switches; Out = script block run for its answer, given
# $b (the bound parameters) and $state (a hashtable kept for one script run) }.

$StandIns = [ordered]@{
  # --- the product's management modules
  'Export-NAVServerLicenseInformation' = @{ Pos = 'ServerInstance'; Val = 'Tenant'; Sw = 'Force'; Out = { 'Licensed to : Stub' } }
  'Import-NAVServerLicense' = @{ Pos = 'ServerInstance'; Val = 'LicenseFile', 'LicenseData', 'Database', 'Tenant'; Sw = 'Force' }
  'New-NAVServerUser' = @{ Pos = 'ServerInstance'; Val = 'WindowsAccount', 'UserName', 'Password', 'AuthenticationEmail', 'FullName', 'LicenseType', 'State', 'ContactEmail', 'Tenant'; Sw = 'Force' }
  'New-NAVServerUserPermissionSet' = @{ Pos = 'ServerInstance'; Val = 'WindowsAccount', 'UserName', 'Sid', 'PermissionSetId', 'CompanyName', 'AppId', 'Scope', 'Tenant'; Sw = 'Force' }
  'Get-NAVServerUser' = @{ Pos = 'ServerInstance'; Val = 'Tenant'; Sw = 'Force' }
  'Remove-NAVServerUser' = @{ Pos = 'ServerInstance'; Val = 'WindowsAccount', 'UserName', 'Sid', 'Tenant'; Sw = 'Force' }
  'Import-NAVData' = @{ Pos = 'ServerInstance'; Val = 'DatabaseServer', 'DatabaseInstance', 'DatabaseName', 'FilePath', 'CompanyName', 'DatabaseCredentials', 'Password', 'Tenant'; Sw = 'IncludeApplication', 'IncludeApplicationData', 'IncludeGlobalData', 'AllCompanies', 'Force' }
  'New-NAVWebServerInstance' = @{ Val = 'WebServerInstance', 'Server', 'ServerInstance', 'ClientServicesCredentialType', 'ClientServicesPort', 'ManagementServicesPort', 'PublishFolder', 'SiteDeploymentType', 'ContainerSiteName', 'WebSitePort', 'DnsIdentity', 'Company', 'CertificateThumbprint'; Sw = 'AddFirewallException', 'Force' }
  'Set-NAVWebServerInstanceConfiguration' = @{ Val = 'WebServerInstance', 'KeyName', 'KeyValue', 'SiteDeploymentType' }
  'Get-NAVServerConfiguration' = @{ Pos = 'ServerInstance'; Val = 'KeyName', 'Tenant'; Sw = 'AsXml'; Out = { '7046' } }
  'Set-NAVServerConfiguration' = @{ Pos = 'ServerInstance'; Val = 'KeyName', 'KeyValue', 'Element', 'Tenant'; Sw = 'ApplyTo', 'Force' }
  'New-NAVServerInstance' = @{ Pos = 'ServerInstance'; Val = 'DatabaseServer', 'DatabaseInstance', 'DatabaseName', 'ClientServicesPort', 'SOAPServicesPort', 'ODataServicesPort', 'ManagementServicesPort', 'ServiceAccount', 'ServiceAccountCredential', 'ClientServicesCredentialType'; Sw = 'Force' }
  'Get-NAVAppInfo' = @{ Pos = 'ServerInstance'; Val = 'Path', 'Name', 'Publisher', 'Version', 'Id', 'Tenant'; Sw = 'TenantSpecificProperties', 'SymbolsOnly'
    Out = {
      if ($b.ContainsKey('Path')) { [pscustomobject]@{ Name = 'Stub App'; Publisher = 'Quillmark'; AppId = '00000000-0000-0000-0000-00000000a001'; Version = '1.0.0.0' } }
      else { $state.Published }
    } }
  'Publish-NAVApp' = @{ Pos = 'ServerInstance', 'Path'; Val = 'PackageType', 'Scope', 'Tenant'; Sw = 'SkipVerification', 'Force'
    Out = { $state.Published = @([pscustomobject]@{ Name = 'Stub App'; Publisher = 'Quillmark'; AppId = '00000000-0000-0000-0000-00000000a001'; Version = '1.0.0.0' }) } }
  'Sync-NAVApp' = @{ Pos = 'ServerInstance', 'Name'; Val = 'Publisher', 'Version', 'Tenant', 'Mode'; Sw = 'Force' }
  'Install-NAVApp' = @{ Pos = 'ServerInstance', 'Name'; Val = 'Publisher', 'Version', 'Tenant', 'Language'; Sw = 'Force' }

  # --- Windows: disk images, features, certificates, IIS
  'Mount-DiskImage' = @{ Pos = 'ImagePath'; Val = 'StorageType', 'Access'; Sw = 'NoDriveLetter', 'PassThru' }
  'Dismount-DiskImage' = @{ Pos = 'ImagePath'; Val = 'DevicePath' }
  'Get-DiskImage' = @{ Pos = 'ImagePath'; Val = 'DevicePath', 'StorageType'; Out = { [pscustomobject]@{ ImagePath = "$($b.ImagePath)"; Attached = $true } } }
  'Get-Volume' = @{ Pos = 'DriveLetter'; Val = 'DiskImage', 'FileSystemLabel', 'Path', 'ObjectId'; Out = { [pscustomobject]@{ DriveLetter = 'F' } } }
  'Get-WindowsOptionalFeature' = @{ Val = 'FeatureName', 'Path', 'PackageName'; Sw = 'Online'; Out = { [pscustomobject]@{ FeatureName = "$($b.FeatureName)"; State = 'Disabled' } } }
  'Enable-WindowsOptionalFeature' = @{ Val = 'FeatureName', 'Source', 'PackageName'; Sw = 'Online', 'All', 'LimitAccess', 'NoRestart' }
  'Test-Certificate' = @{ Pos = 'Cert'; Val = 'Policy', 'DNSName', 'EKU', 'URLRetrievalTimeout'; Sw = 'User', 'AllowUntrustedRoot'; Out = { $false } }
  'New-SelfSignedCertificate' = @{ Val = 'DnsName', 'NotAfter', 'NotBefore', 'CertStoreLocation', 'Subject', 'KeyExportPolicy', 'FriendlyName', 'KeyUsage', 'Type'
    Out = { $state.Certificate } }
  'Export-PfxCertificate' = @{ Pos = 'Cert', 'FilePath'; Val = 'Password', 'ProtectTo', 'ChainOption'; Sw = 'NoProperties', 'Force', 'NoClobber' }
  'Import-PfxCertificate' = @{ Pos = 'FilePath'; Val = 'CertStoreLocation', 'Password'; Sw = 'Exportable' }
  'Get-Acl' = @{ Pos = 'Path'; Val = 'Filter', 'Include', 'Exclude', 'LiteralPath'; Sw = 'Audit'
    Out = {
      $acl = [pscustomobject]@{ Path = "$($b.Path)" }
      $acl.PSObject.Methods.Add([System.Management.Automation.PSScriptMethod]::new('AddAccessRule', { param($rule) __Record 'Get-Acl().AddAccessRule' @{ Rule = $rule } }))
      $acl
    } }
  'Set-Acl' = @{ Pos = 'Path', 'AclObject'; Val = 'LiteralPath', 'Filter', 'Include', 'Exclude'; Sw = 'ClearCentralAccessPolicy', 'Passthru' }
  'Remove-WebBinding' = @{ Val = 'Name', 'Protocol', 'Port', 'IPAddress', 'HostHeader', 'BindingInformation' }
  'New-WebBinding' = @{ Pos = 'Name'; Val = 'Protocol', 'Port', 'IPAddress', 'HostHeader', 'SslFlags'; Sw = 'Force' }

  # --- PowerShell's own commands that reach the machine
  'Import-Module' = @{ Pos = 'Name'; Val = 'Prefix', 'Function', 'Cmdlet', 'Variable', 'Alias', 'ArgumentList', 'MinimumVersion', 'RequiredVersion'; Sw = 'Global', 'Force', 'PassThru', 'AsCustomObject', 'DisableNameChecking', 'NoClobber' }
  'Get-ChildItem' = @{ Pos = 'Path', 'Filter'; Val = 'LiteralPath', 'Include', 'Exclude', 'Depth', 'Attributes'; Sw = 'Recurse', 'Force', 'Name', 'Directory', 'File', 'Hidden', 'ReadOnly', 'System', 'FollowSymlink'
    Out = {
      $path = "$($b.Path)"
      if ($path -match '^cert:') {
        # The store holds no certificate of its own: one created by the script
        # is found under its thumbprint.
        if ($path -match [regex]::Escape($state.Certificate.Thumbprint)) { $state.Certificate }
      } elseif ($b.ContainsKey('Filter')) {
        [pscustomobject]@{ Name = 'stub.app'; FullName = $path.TrimEnd('\') + '\stub.app' }
      } else {
        [pscustomobject]@{ Name = ($path -split '\\')[-1]; FullName = $path }
      }
    } }
  'Get-ItemProperty' = @{ Pos = 'Path', 'Name'; Val = 'LiteralPath', 'Filter', 'Include', 'Exclude'
    Out = {
      $instance = ("$($b.Path)" -split '\$', 2)[1]
      [pscustomobject]@{ ImagePath = '"C:\Program Files\Microsoft Dynamics NAV\140\Service\Microsoft.Dynamics.Nav.Server.exe" $' + $instance }
    } }
  'Remove-Item' = @{ Pos = 'Path'; Val = 'LiteralPath', 'Filter', 'Include', 'Exclude', 'Stream'; Sw = 'Recurse', 'Force' }
  'Set-Location' = @{ Pos = 'Path'; Val = 'LiteralPath', 'StackName'; Sw = 'PassThru' }
  'Split-Path' = @{ Pos = 'Path'; Val = 'LiteralPath'; Sw = 'Parent', 'Leaf', 'LeafBase', 'Extension', 'Qualifier', 'NoQualifier', 'Resolve', 'IsAbsolute'
    Out = {
      # Windows paths, as on the machine the scripts are written for.
      foreach ($p in @($b.Path)) {
        $p = "$p".TrimEnd('\')
        if ($b.Leaf) { ($p -split '\\')[-1] } else { $i = $p.LastIndexOf('\'); if ($i -gt 0) { $p.Substring(0, $i) } else { '' } }
      }
    } }
  'Join-Path' = @{ Pos = 'Path', 'ChildPath'; Val = 'AdditionalChildPath'; Sw = 'Resolve'
    Out = { foreach ($p in @($b.Path)) { "$p".TrimEnd('\') + '\' + "$($b.ChildPath)".TrimStart('\') } } }
  'Get-Service' = @{ Pos = 'Name'; Val = 'DisplayName', 'Include', 'Exclude', 'InputObject'; Sw = 'DependentServices', 'RequiredServices'
    Out = { [pscustomobject]@{ Name = 'MicrosoftDynamicsNAVServer$Stub'; Status = 'Running' } } }
  'Set-Service' = @{ Pos = 'Name'; Val = 'StartupType', 'Status', 'DisplayName', 'Description', 'InputObject', 'SecurityDescriptorSddl', 'Credential'; Sw = 'PassThru', 'Force' }
  'Start-Service' = @{ Pos = 'Name'; Val = 'DisplayName', 'Include', 'Exclude', 'InputObject'; Sw = 'PassThru' }
  'Stop-Service' = @{ Pos = 'Name'; Val = 'DisplayName', 'Include', 'Exclude', 'InputObject'; Sw = 'PassThru', 'Force', 'NoWait' }
  'Restart-Service' = @{ Pos = 'Name'; Val = 'DisplayName', 'Include', 'Exclude', 'InputObject'; Sw = 'PassThru', 'Force' }
  'Invoke-WebRequest' = @{ Pos = 'Uri'; Val = 'OutFile', 'Method', 'Headers', 'Body', 'UserAgent', 'TimeoutSec'; Sw = 'UseBasicParsing', 'UseDefaultCredentials', 'PassThru' }
  'Get-AuthenticodeSignature' = @{ Pos = 'FilePath'; Val = 'LiteralPath', 'SourcePathOrExtension', 'Content'
    Out = { [pscustomobject]@{ Status = 'Valid'; SignerCertificate = [pscustomobject]@{ Subject = 'CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US' } } } }
  'Start-Process' = @{ Pos = 'FilePath', 'ArgumentList'; Val = 'Verb', 'WorkingDirectory', 'Credential', 'WindowStyle', 'RedirectStandardOutput', 'RedirectStandardError', 'RedirectStandardInput'; Sw = 'Wait', 'NoNewWindow', 'PassThru', 'LoadUserProfile', 'UseNewEnvironment' }
  'New-Object' = @{ Pos = 'TypeName', 'ArgumentList'; Val = 'Property', 'ComObject'; Sw = 'Strict'
    Out = {
      # Nothing is constructed: the object stands for its type and arguments.
      $text = "$($b.TypeName)(" + ((@($b.ArgumentList) | ForEach-Object { __Text $_ }) -join ', ') + ')'
      [pscustomobject]@{ __StandIn = $text }
    } }
  'ConvertTo-SecureString' = @{ Pos = 'String'; Val = 'Key', 'SecureKey'; Sw = 'AsPlainText', 'Force'
    Out = { $s = [System.Security.SecureString]::new(); foreach ($c in "$($b.String)".ToCharArray()) { $s.AppendChar($c) }; $s } }
}

# Programs the scripts start by name: they get the arguments PowerShell passes.
$NativeStandIns = 'netsh', 'netsh.exe', 'sc.exe', 'appcmd', 'appcmd.exe', 'cmd', 'cmd.exe', 'whoami', 'whoami.exe', 'net', 'net.exe', 'code', 'code.cmd'

# PowerShell's own commands that reach nothing outside the script: the real ones.
$RealCommands = 'Where-Object', 'ForEach-Object', 'Select-Object', 'Write-Host', 'Write-Output', 'Write-Verbose', 'Write-Warning', 'Out-Null', 'Out-String'

# The aliases the scripts may use, as Windows PowerShell defines them.
$Aliases = @{
  'write' = 'Write-Output'; 'echo' = 'Write-Output'; 'where' = 'Where-Object'; '?' = 'Where-Object'
  'foreach' = 'ForEach-Object'; '%' = 'ForEach-Object'; 'select' = 'Select-Object'; 'cd' = 'Set-Location'
  'chdir' = 'Set-Location'; 'gci' = 'Get-ChildItem'; 'dir' = 'Get-ChildItem'; 'ls' = 'Get-ChildItem'
  'rm' = 'Remove-Item'; 'del' = 'Remove-Item'; 'ri' = 'Remove-Item'; 'gp' = 'Get-ItemProperty'
  'gsv' = 'Get-Service'; 'sasv' = 'Start-Service'; 'spsv' = 'Stop-Service'; 'ipmo' = 'Import-Module'
  'iwr' = 'Invoke-WebRequest'; 'start' = 'Start-Process'; 'saps' = 'Start-Process'
}

# .NET types a script may name directly. Every other type is refused: a script
# reaching the machine through .NET would pass by the stand-ins. The TLS
# protocols a download may use are the session's own, not the machine's.
$AllowedTypes = 'datetime', 'guid', 'string', 'int', 'bool', 'char', 'version', 'regex',
  'System.Security.Cryptography.X509Certificates.RSACertificateExtensions',
  'Net.ServicePointManager', 'Net.SecurityProtocolType'
