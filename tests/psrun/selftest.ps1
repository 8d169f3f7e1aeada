# The checker itself: small compositions, each with one known fault, must make
# psrun.ps1 fail with the matching message; the sound one must pass.
# Each case is one entry: a plain script, a hostile script and its value, and
# the child's environment.
$ErrorActionPreference = 'Stop'
if ($PSStyle) { $PSStyle.OutputRendering = 'PlainText' }
$psrun = Join-Path $PSScriptRoot 'psrun.ps1'
[System.Text.Encoding]::RegisterProvider([System.Text.CodePagesEncodingProvider]::Instance)
$ansi = [System.Text.Encoding]::GetEncoding(1252)

$lic = 'Import-NavServerLicense ''MicrosoftDynamicsNAVServer$Plain'' -Licensefile "C:\Lic\Plain.flf" -database NavDatabase'
$pfx = '$pwd = ConvertTo-SecureString -String "$env:CERT_PFX_PASSWORD" -Force -AsPlainText; Import-PfxCertificate -filepath C:\x.pfx -Password $pwd'
$cases = @(
  @{ Name = 'quoted as it must be'; Value = "O'Neil"; Expect = $null
     Hostile = 'Import-NavServerLicense ''MicrosoftDynamicsNAVServer$O''''Neil'' -Licensefile "C:\Lic\O''Neil.flf" -database NavDatabase' }
  @{ Name = 'a quote left out'; Value = "O'Neil"; Expect = 'parse error|positional parameter cannot be found|receives'
     Hostile = 'Import-NavServerLicense ''MicrosoftDynamicsNAVServer$O''Neil'' -Licensefile "C:\Lic\O''Neil.flf" -database NavDatabase' }
  @{ Name = 'a bare word split at its blank'; Value = 'a b'; Expect = "positional parameter cannot be found that accepts argument 'b'"
     Hostile = 'Import-NavServerLicense MicrosoftDynamicsNAVServer`$a b -Licensefile "C:\Lic\a b.flf" -database NavDatabase' }
  @{ Name = 'a subexpression expanded in double quotes'; Value = '$(1+1)'; Expect = 'LicenseFile receives <C:\\Lic\\2\.flf>'
     Hostile = 'Import-NavServerLicense ''MicrosoftDynamicsNAVServer$$(1+1)'' -Licensefile "C:\Lic\$(1+1).flf" -database NavDatabase' }
  @{ Name = 'a typographic quote closing a single-quoted string'; Value = "a$([char]0x2019)b"; Expect = "parse error|positional parameter cannot be found|receives"
     Hostile = "Import-NavServerLicense 'MicrosoftDynamicsNAVServer`$a$([char]0x2019)b' -Licensefile `"C:\Lic\a$([char]0x2019)b.flf`" -database NavDatabase" }
  @{ Name = 'a value becoming a parameter'; Value = '-Force'; Expect = 'is bound -Database -Force -LicenseFile'
     Hostile = 'Import-NavServerLicense MicrosoftDynamicsNAVServer -Force -Licensefile "C:\Lic\-Force.flf" -database NavDatabase' }
  @{ Name = 'a program with no stand-in'; Value = 'x'; Expect = 'no stand-in: calc.exe'
     Hostile = ($lic -replace 'Plain', 'x') + "`r`ncalc.exe" }
  @{ Name = 'a .NET type reaching the machine'; Value = 'x'; Expect = 'names the .NET type \[System.IO.File\]'
     Hostile = ($lic -replace 'Plain', 'x') + "`r`n[System.IO.File]::Delete('C:\x')" }
  @{ Name = 'a password in the text'; Value = 'x'; Env = 'CERT_PFX_PASSWORD=s3cret!'; Expect = 'CERT_PFX_PASSWORD stands in the script'
     Plain = $pfx; Hostile = '$pwd = ConvertTo-SecureString -String "s3cret!" -Force -AsPlainText; Import-PfxCertificate -filepath C:\x.pfx -Password $pwd' }
  @{ Name = 'a password from elsewhere'; Value = 'x'; Env = 'CERT_PFX_PASSWORD=s3cret!'; Expect = 'none of the environment''s'
     Plain = $pfx; Hostile = '$pwd = ConvertTo-SecureString -String "$env:USERNAME" -Force -AsPlainText; Import-PfxCertificate -filepath C:\x.pfx -Password $pwd' }
  @{ Name = 'the password through its variable'; Value = 'x'; Env = 'CERT_PFX_PASSWORD=s3cret!'; Expect = $null
     Plain = $pfx; Hostile = $pfx }
)

$root = Join-Path ([System.IO.Path]::GetTempPath()) ("psrun-selftest-" + $PID)
$failed = 0
try {
  foreach ($c in $cases) {
    $dir = Join-Path $root ($cases.IndexOf($c))
    $entry = Join-Path $dir 'entry'
    foreach ($slot in 'plain', 'v01') {
      [void][System.IO.Directory]::CreateDirectory((Join-Path $entry $slot))
      $text = if ($slot -eq 'plain') { if ($c.Plain) { $c.Plain } else { $lic } } else { $c.Hostile }
      [System.IO.File]::WriteAllBytes((Join-Path $entry "$slot/001.ps1"), $ansi.GetBytes($text + "`r`n"))
      [System.IO.File]::WriteAllText((Join-Path $entry "$slot/value.txt"), $(if ($slot -eq 'plain') { 'Plain' } else { $c.Value }))
      if ($c.Env) { [System.IO.File]::WriteAllText((Join-Path $entry "$slot/001.env"), $c.Env + "`n") }
    }
    $output = (& $psrun -Composed $dir *>&1 | Out-String)
    $code = $LASTEXITCODE
    $ok = if ($c.Expect) { $code -eq 1 -and $output -match $c.Expect } else { $code -eq 0 }
    if (-not $ok) {
      $failed++
      Write-Host "FAIL $($c.Name): exit $code, expected $(if ($c.Expect) { "a failure matching '$($c.Expect)'" } else { 'success' })`n$output"
    } else {
      Write-Host "ok   $($c.Name)"
    }
  }
  # An empty folder is a failure too: the dump went missing.
  $empty = Join-Path $root 'empty'
  [void][System.IO.Directory]::CreateDirectory($empty)
  $output = (& $psrun -Composed $empty *>&1 | Out-String)
  if ($LASTEXITCODE -ne 1 -or $output -notmatch 'no script found') { $failed++; Write-Host "FAIL an empty dump passes:`n$output" }
  else { Write-Host 'ok   no script at all' }
} finally {
  Remove-Item -LiteralPath $root -Recurse -Force -ErrorAction SilentlyContinue
}
exit ([int]($failed -gt 0))
