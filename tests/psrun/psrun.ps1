# Runs every PowerShell script the program composed in the unit tests through
# the PowerShell engine itself, with each command the script calls replaced by
# a recording stand-in (standins.ps1), and checks what the commands were bound:
#  - a script for a hostile value makes the same calls as the script for the
#    plain value, with the same parameters and the same number of values, and
#    each value that carried "Plain" now carries the hostile value, whole;
#  - a secret (a variable whose name holds PASSWORD) handed over in the
#    child's environment is not in the script's text and is what the cmdlet
#    taking the password receives.
# Layout read: <dir>/<entry>/<slot>/NNN.ps1 (+ NNN.env, NAME=VALUE lines),
# <slot> = plain or vNN, value.txt the slot's value (UTF-8).
# Exit code 1 on any failure, or when the folder holds no script at all.
[CmdletBinding()]
param(
  [Parameter(Mandatory)][string]$Composed,
  # Where each script's recorded calls are written (<entry>/<slot>/NNN.calls.json).
  [string]$Out = '',
  # Script files the program starts with "powershell -file" (found by name).
  [string[]]$FileScripts = @(),
  # Every failure is printed; with this, each run's calls are printed as well.
  [switch]$ShowCalls
)
$ErrorActionPreference = 'Stop'
Set-StrictMode -Version 2
if ($PSStyle) { $PSStyle.OutputRendering = 'PlainText' }
. (Join-Path $PSScriptRoot 'standins.ps1')

[System.Text.Encoding]::RegisterProvider([System.Text.CodePagesEncodingProvider]::Instance)
# Files of other tools that are not UTF-8.
$Ansi = [System.Text.Encoding]::GetEncoding(1252)
$Utf8 = [System.Text.UTF8Encoding]::new($false)
$StrictUtf8 = [System.Text.UTF8Encoding]::new($false, $true)

# A script as Windows PowerShell reads it: the program writes its script
# files in UTF-8 after a byte-order mark, which Windows PowerShell reads as
# UTF-8, and starts each with the line that makes its output UTF-8: that line
# is the console's business, left out here, where no console is.
# A command line (the -command text that starts the script file, a cmd /c
# line) reaches its program in UTF-16 and is read as it stands.
function Read-Composed([string]$Path) {
  $bytes = [System.IO.File]::ReadAllBytes($Path)
  try { $text = $StrictUtf8.GetString($bytes) } catch { return $Ansi.GetString($bytes) }
  if ($text.Length -and $text[0] -eq [char]0xFEFF) { $text = $text.Substring(1) }
  if ($Path -notlike '*.ps1' -or (Test-Launcher $text)) { return $text }
  $text -replace '^\[Console\]::OutputEncoding = New-Object System\.Text\.UTF8Encoding \$false\r?\n', ''
}

# The -command text of the program's PowerShell line: & '<temp>\ferrule.ps1'.
function Test-Launcher([string]$Text) { $Text -match "^& '[^\r\n]*\\ferrule\.ps1'$" }

# Scripts that cannot run offline as they stand, with the reason (one line each).
# Match: a regex on the script text.
$KnownExceptions = @(
)

# The machine the scripts believe they run on.
$MachineEnvironment = [ordered]@{
  COMPUTERNAME = 'HOST1'; USERDNSDOMAIN = 'DOMAIN1.LOCAL'; USERNAME = 'user1'; USERDOMAIN = 'DOMAIN1'
  TEMP = 'C:\Users\user1\Temp'; TMP = 'C:\Users\user1\Temp'; ALLUSERSPROFILE = 'C:\ProgramData'
  ProgramData = 'C:\ProgramData'; windir = 'C:\Windows'; SystemRoot = 'C:\Windows'
  ProgramFiles = 'C:\Program Files'; LOCALAPPDATA = 'C:\Users\user1\AppData\Local'
}

# ------------------------------------------------------------------ the runspace

# Helpers every stand-in calls. They run inside the script's runspace.
$Helpers = @{
  '__Text' = {
    param($v)
    if ($null -eq $v) { return '' }
    if ($v -is [System.Management.Automation.SwitchParameter]) { return [string][bool]$v }
    if ($v -is [System.Security.SecureString]) { return 'secure:' + [System.Net.NetworkCredential]::new('', $v).Password }
    if ($v -is [System.Management.Automation.PSCredential]) { return 'credential:' + $v.UserName + ':' + $v.GetNetworkCredential().Password }
    if ($v -is [System.Security.Cryptography.X509Certificates.X509Certificate2]) { return 'certificate:' + $v.Thumbprint }
    # A moment in time differs from run to run: only that it is one counts.
    if ($v -is [datetime]) { return '[datetime]' }
    if ($v -is [scriptblock]) { return '{' + $v.ToString() + '}' }
    if ($v -is [System.Management.Automation.PSObject] -or $v -is [System.Management.Automation.PSCustomObject]) {
      $p = $v.PSObject.Properties['__StandIn']
      if ($p) { return [string]$p.Value }
      if ($v.PSObject.BaseObject -is [System.Management.Automation.PSCustomObject]) {
        return '@{' + (($v.PSObject.Properties | ForEach-Object { $_.Name + '=' + (__Text $_.Value) }) -join '; ') + '}'
      }
    }
    [System.Management.Automation.LanguagePrimitives]::ConvertTo($v, [string], [cultureinfo]::InvariantCulture)
  }
  '__Record' = {
    param([string]$Command, $Bound)
    $params = [ordered]@{}
    foreach ($k in @($Bound.Keys | Sort-Object)) {
      if ($k -eq '__Piped') { continue }
      $v = $Bound[$k]
      $list = [System.Collections.Generic.List[string]]::new()
      if ($v -is [System.Collections.IList] -and $v -isnot [string]) { foreach ($e in $v) { $list.Add((__Text $e)) } }
      else { $list.Add((__Text $v)) }
      $params[$k] = $list.ToArray()
    }
    $global:__Calls.Add([ordered]@{ Command = $Command; Parameters = $params })
  }
  '__SplitCommandLine' = {
    # The C runtime's rules: blanks separate, quotes group, backslashes escape
    # only a quote, "" inside quotes is one quote.
    param([string]$line)
    $argv = [System.Collections.Generic.List[string]]::new()
    $i = 0
    while ($i -lt $line.Length) {
      while ($i -lt $line.Length -and ($line[$i] -eq ' ' -or $line[$i] -eq "`t")) { $i++ }
      if ($i -ge $line.Length) { break }
      $sb = [System.Text.StringBuilder]::new(); $quoted = $false
      while ($i -lt $line.Length) {
        $c = $line[$i]
        if ($c -eq '\') {
          $n = 0; while ($i -lt $line.Length -and $line[$i] -eq '\') { $n++; $i++ }
          if ($i -lt $line.Length -and $line[$i] -eq '"') {
            [void]$sb.Append('\', [math]::Floor($n / 2))
            if ($n % 2 -eq 1) { [void]$sb.Append('"'); $i++ }
          } else { [void]$sb.Append('\', $n) }
          continue
        }
        if ($c -eq '"') {
          if ($quoted -and $i + 1 -lt $line.Length -and $line[$i + 1] -eq '"') { [void]$sb.Append('"'); $i += 2; continue }
          $quoted = -not $quoted; $i++; continue
        }
        if (-not $quoted -and ($c -eq ' ' -or $c -eq "`t")) { break }
        [void]$sb.Append($c); $i++
      }
      $argv.Add($sb.ToString())
    }
    ,$argv.ToArray()
  }
  '__RecordNative' = {
    param([string]$Command, [object[]]$Arguments)
    # Windows PowerShell hands a program one command line: each argument as
    # it stands, quoted only when it holds a blank outside quotes (embedded
    # quotes are not escaped); the program splits it again by the C runtime's
    # rules. The values recorded are what the program receives.
    $parts = foreach ($a in $Arguments) {
      $s = __Text $a
      if ($s -eq '') { continue }
      $inQuote = $false; $blank = $false
      foreach ($c in $s.ToCharArray()) { if ($c -eq '"') { $inQuote = -not $inQuote } elseif ([char]::IsWhiteSpace($c) -and -not $inQuote) { $blank = $true } }
      if ($blank) { '"' + $s + '"' } else { $s }
    }
    $line = $parts -join ' '
    $argv = __SplitCommandLine $line
    $global:__Calls.Add([ordered]@{ Command = $Command; Parameters = [ordered]@{ argv = @($argv) } })
  }
}

${function:Split-CommandLine} = $Helpers['__SplitCommandLine']

# "cmd /c powershell ... -file <script> <arguments>": the script's name and its
# arguments as Windows PowerShell binds them (-name a parameter, -name:value,
# anything else a value). $null when the line starts no script file.
function Get-FileInvocation([string]$CmdText) {
  $line = $CmdText -replace '^\s*/[cCkK]\s+', ''
  [string[]]$argv = Split-CommandLine $line
  if (-not $argv.Count -or $argv[0] -notmatch '(^|\\)powershell(\.exe)?$') { return $null }
  $at = -1
  for ($i = 1; $i -lt $argv.Count; $i++) { if ($argv[$i] -ieq '-file' -or $argv[$i] -ieq '-f') { $at = $i; break } }
  if ($at -lt 0 -or $at + 1 -ge $argv.Count) { return $null }
  $bind = [System.Collections.Generic.List[object]]::new()
  for ($i = $at + 2; $i -lt $argv.Count; $i++) {
    $a = $argv[$i]
    if ($a -match '^-([A-Za-z_][\w]*)(:(.*))?$') {
      if ($Matches[2]) { $bind.Add(@{ Name = $Matches[1]; Value = $Matches[3] }) }
      elseif ($i + 1 -lt $argv.Count -and $argv[$i + 1] -notmatch '^-[A-Za-z_]') { $bind.Add(@{ Name = $Matches[1]; Value = $argv[$i + 1] }); $i++ }
      else { $bind.Add(@{ Name = $Matches[1]; Value = [System.Management.Automation.SwitchParameter]::Present }) }
    } else { $bind.Add(@{ Name = $null; Value = $a }) }
  }
  [pscustomobject]@{ Script = $argv[$at + 1]; Arguments = $bind }
}

function New-StandInText([string]$Name, [hashtable]$Def) {
  $lines = [System.Collections.Generic.List[string]]::new()
  $pos = 0
  foreach ($p in @($Def['Pos'])) { if ($p) { $lines.Add("[Parameter(Position=$pos)] `$$p"); $pos++ } }
  foreach ($p in @($Def['Val'])) { if ($p) { $lines.Add("[Parameter()] `$$p") } }
  foreach ($p in @($Def['Sw'])) { if ($p) { $lines.Add("[switch] `$$p") } }
  $lines.Add('[Parameter(ValueFromPipeline=$true)] $__Piped')
  $out = if ($Def['Out']) { $Def['Out'].ToString() } else { '' }
  @"
[CmdletBinding(PositionalBinding=`$false)]
param(
  $($lines -join ",`n  ")
)
begin {
  `$b = `$PSBoundParameters
  `$state = `$global:__State
  __Record '$Name' `$PSBoundParameters
  $out
}
process { }
"@
}

function New-SessionState {
  $iss = [System.Management.Automation.Runspaces.InitialSessionState]::Create()
  $iss.LanguageMode = 'FullLanguage'
  # No file system, so no path leads to a program or a script file: only the
  # commands below exist (proved before the first script runs). $env: reads
  # the environment the runner sets for the script.
  $iss.Providers.Add([System.Management.Automation.Runspaces.SessionStateProviderEntry]::new('Environment', [Microsoft.PowerShell.Commands.EnvironmentProvider], $null))
  foreach ($n in $RealCommands) {
    $c = Get-Command $n -CommandType Cmdlet
    $iss.Commands.Add([System.Management.Automation.Runspaces.SessionStateCmdletEntry]::new($c.Name, $c.ImplementingType, $null))
  }
  # The helpers sort the recorded parameters by name.
  $sort = Get-Command Sort-Object -CommandType Cmdlet
  $iss.Commands.Add([System.Management.Automation.Runspaces.SessionStateCmdletEntry]::new($sort.Name, $sort.ImplementingType, $null))
  foreach ($h in $Helpers.GetEnumerator()) {
    $iss.Commands.Add([System.Management.Automation.Runspaces.SessionStateFunctionEntry]::new($h.Key, $h.Value.ToString()))
  }
  foreach ($s in $StandIns.GetEnumerator()) {
    $iss.Commands.Add([System.Management.Automation.Runspaces.SessionStateFunctionEntry]::new($s.Key, (New-StandInText $s.Key $s.Value)))
  }
  foreach ($n in $NativeStandIns) {
    $iss.Commands.Add([System.Management.Automation.Runspaces.SessionStateFunctionEntry]::new($n, "__RecordNative '$n' `$args"))
  }
  foreach ($a in $Aliases.GetEnumerator()) {
    $iss.Commands.Add([System.Management.Automation.Runspaces.SessionStateAliasEntry]::new($a.Key, $a.Value))
  }
  $iss
}

# A certificate made in memory, for the scripts that read one back from the store.
$TestCertificate = & {
  $rsa = [System.Security.Cryptography.RSA]::Create(2048)
  $req = [System.Security.Cryptography.X509Certificates.CertificateRequest]::new('CN=QuillmarkFerrule', $rsa,
    [System.Security.Cryptography.HashAlgorithmName]::SHA256, [System.Security.Cryptography.RSASignaturePadding]::Pkcs1)
  $req.CreateSelfSigned([datetimeoffset]::Now.AddDays(-1), [datetimeoffset]::Now.AddDays(1))
}

$Runspace = [runspacefactory]::CreateRunspace((New-SessionState))
$Runspace.Open()

# .NET types the script names itself (checked before it runs).
function Get-ForeignTypes($Ast) {
  $names = $Ast.FindAll({ param($n) $n -is [System.Management.Automation.Language.TypeExpressionAst] -or
      $n -is [System.Management.Automation.Language.TypeConstraintAst] -or
      $n -is [System.Management.Automation.Language.ConvertExpressionAst] }, $true) |
    ForEach-Object { if ($_ -is [System.Management.Automation.Language.ConvertExpressionAst]) { $_.Type.TypeName.FullName } else { $_.TypeName.FullName } }
  @($names | Where-Object { $n = $_; -not ($AllowedTypes | Where-Object { $_ -eq $n -or "System.$_" -eq $n }) } | Sort-Object -Unique)
}

# Runs one script text; answers its calls, its errors and its parse errors.
function Invoke-WithStandIns([string]$Text, [hashtable]$Environment, $Arguments = @()) {
  $result = [ordered]@{ Calls = @(); Errors = [System.Collections.Generic.List[string]]::new() }
  $tokens = $null; $parseErrors = $null
  $ast = [System.Management.Automation.Language.Parser]::ParseInput($Text, [ref]$tokens, [ref]$parseErrors)
  foreach ($e in $parseErrors) { $result.Errors.Add("parse error at line $($e.Extent.StartLineNumber): $($e.Message)") }
  foreach ($t in (Get-ForeignTypes $ast)) { $result.Errors.Add("names the .NET type [$t] itself, past the stand-ins") }
  if ($result.Errors.Count) { return $result }

  # The command line's own text, & 'C:\...\ferrule.ps1', starts the script
  # file that is run next: what matters is that the path arrives whole.
  $statements = @($ast.EndBlock.Statements)
  if ($statements.Count -eq 1 -and $statements[0] -is [System.Management.Automation.Language.PipelineAst] -and
      $statements[0].PipelineElements.Count -eq 1) {
    $command = $statements[0].PipelineElements[0]
    if ($command -is [System.Management.Automation.Language.CommandAst] -and
        $command.InvocationOperator -eq [System.Management.Automation.Language.TokenKind]::Ampersand -and
        $command.CommandElements.Count -eq 1 -and
        $command.CommandElements[0] -is [System.Management.Automation.Language.StringConstantExpressionAst] -and
        $command.CommandElements[0].Value -like '*\ferrule.ps1') {
      $result.Calls = @([ordered]@{ Command = '& (script file)'; Parameters = [ordered]@{ Path = @($command.CommandElements[0].Value) } })
      return $result
    }
  }

  $saved = @{}
  # Windows finds a variable whatever the case of its name; this process does
  # not, so each is set as written, in lower and in upper case.
  foreach ($k in $Environment.Keys) {
    foreach ($name in @($k, $k.ToLowerInvariant(), $k.ToUpperInvariant())) {
      if (-not $saved.ContainsKey($name)) { $saved[$name] = [Environment]::GetEnvironmentVariable($name) }
      [Environment]::SetEnvironmentVariable($name, $Environment[$k])
    }
  }
  try {
    $rs = $Runspace
    $calls = [System.Collections.Generic.List[object]]::new()
    $rs.SessionStateProxy.SetVariable('__Calls', $calls)
    $rs.SessionStateProxy.SetVariable('__State', @{ Certificate = $TestCertificate; Published = @() })
    $ps = [powershell]::Create()
    $ps.Runspace = $rs
    # A scope of its own: nothing one script defines is there for the next.
    [void]$ps.AddScript($Text, $true)
    foreach ($a in $Arguments) { if ($a.Name) { [void]$ps.AddParameter($a.Name, $a.Value) } else { [void]$ps.AddArgument($a.Value) } }
    try { [void]$ps.Invoke() }
    catch { $result.Errors.Add("stopped: " + $_.Exception.InnerException.Message) }
    foreach ($e in $ps.Streams.Error) {
      $id = $e.FullyQualifiedErrorId
      $where = if ($e.InvocationInfo) { " (line $($e.InvocationInfo.ScriptLineNumber): $($e.InvocationInfo.Line.Trim()))" } else { '' }
      if ($e.Exception -is [System.Management.Automation.CommandNotFoundException]) {
        $result.Errors.Add("calls a command with no stand-in: $($e.TargetObject)$where")
      } else {
        $result.Errors.Add("$id`: $($e.Exception.Message)$where")
      }
    }
    $result.Calls = @($calls)
    $ps.Dispose()
  } finally {
    foreach ($k in $saved.Keys) { [Environment]::SetEnvironmentVariable($k, $saved[$k]) }
  }
  $result
}

# ------------------------------------------------------------------ the checks

$Counts = [ordered]@{ scripts = 0; calls = 0; values = 0; whole = 0; instanceNames = 0; secrets = 0; failures = 0 }
$Failures = [System.Collections.Generic.List[string]]::new()
$ExceptionsSeen = [System.Collections.Generic.List[string]]::new()

function Fail([string]$Where, [string]$What) {
  $Counts.failures++
  $Failures.Add("$Where`n    $What")
}

function Read-Env([string]$Path) {
  $pairs = [ordered]@{}
  if (Test-Path -LiteralPath $Path) {
    foreach ($line in [System.IO.File]::ReadAllLines($Path, $Utf8)) {
      $i = $line.IndexOf('=')
      if ($i -gt 0) { $pairs[$line.Substring(0, $i)] = $line.Substring($i + 1) }
    }
  }
  $pairs
}

# The name an installation ID becomes for a service: letters, digits, "_" and
# "-" kept, every other character one "_", possibly shortened.
function Get-InstanceForm([string]$Value) {
  $sb = [System.Text.StringBuilder]::new()
  foreach ($r in $Value.EnumerateRunes()) { [void]$sb.Append($(if ("$r" -cmatch '^[A-Za-z0-9_-]$') { "$r" } else { '_' })) }
  $sb.ToString()
}

# Whether hostile value $h is plain value $p with "Plain" replaced by $v.
function Compare-Value([string]$p, [string]$h, [string]$v) {
  # A new identifier each run (a binding's application ID): only that it is one counts.
  $guid = '[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}'
  if ($v -notmatch $guid) { $p = $p -replace $guid, '<guid>'; $h = $h -replace $guid, '<guid>' }
  if (-not $p.Contains('Plain')) { if ($h -ceq $p) { return 'same' } else { return 'changed' } }
  if ($h -ceq $p.Replace('Plain', $v)) { return 'whole' }
  # What took the place of "Plain" (the same at each place it held).
  $pattern = '^' + (($p -split 'Plain' | ForEach-Object { [regex]::Escape($_) }) -join '(.*?)') + '$'
  $m = [regex]::Match($h, $pattern, 'Singleline')
  if ($m.Success) {
    $w = $m.Groups[1].Value
    $same = $true
    for ($g = 2; $g -lt $m.Groups.Count; $g++) { $same = $same -and $m.Groups[$g].Value -ceq $w }
    if ($same -and $w -cmatch '^[A-Za-z0-9_-]+$' -and (Get-InstanceForm $v).StartsWith($w, 'Ordinal')) { return 'instance' }
  }
  'changed'
}

function Show([string]$s) {
  $s = $s -replace "`r", '\r' -replace "`n", '\n'
  if ($s.Length -gt 120) { $s.Substring(0, 117) + '...' } else { $s }
}

function Format-Call($c) {
  $c.Command + ' ' + (($c.Parameters.GetEnumerator() | ForEach-Object { '-' + $_.Key + ' <' + (($_.Value | ForEach-Object { Show $_ }) -join '>,<') + '>' }) -join ' ')
}

function Test-Secrets([string]$Where, [string]$Text, [hashtable]$EnvPairs, $Calls) {
  # Only passwords are secrets; other values (a server instance) may travel
  # in the environment too, to stay out of the script file's code page.
  $secrets = @{}
  foreach ($kv in $EnvPairs.GetEnumerator()) { if ($kv.Key -match 'PASSWORD') { $secrets[$kv.Key] = $kv.Value } }
  $EnvPairs = $secrets
  if (-not $EnvPairs.Count) { return }
  $tokens = $null; $errors = $null
  [void][System.Management.Automation.Language.Parser]::ParseInput($Text, [ref]$tokens, [ref]$errors)
  # Variable names are the only words a secret may coincide with by chance.
  $words = ($tokens | Where-Object { $_.Kind -ne 'Variable' -and $_ -isnot [System.Management.Automation.Language.VariableToken] } | ForEach-Object { $_.Text }) -join ' '
  $received = @{}
  foreach ($c in $Calls) {
    foreach ($p in $c.Parameters.GetEnumerator()) {
      foreach ($value in $p.Value) {
        $secret = $null
        if ($value.StartsWith('secure:')) { $secret = $value.Substring(7) }
        elseif ($value.StartsWith('credential:')) { $secret = $value.Substring($value.IndexOf(':', 11) + 1) }
        elseif ($p.Key -match 'password' -or ($c.Command -eq 'ConvertTo-SecureString' -and $p.Key -eq 'String')) { $secret = $value }
        if ($null -eq $secret) { continue }
        $Counts.secrets++
        $from = @($EnvPairs.GetEnumerator() | Where-Object { $_.Value -ceq $secret })
        if (-not $from) { Fail $Where "$($c.Command) -$($p.Key) receives a password that is none of the environment's: <$(Show $secret)>" }
        foreach ($f in $from) { $received[$f.Key] = $true }
      }
    }
  }
  # The line that starts the script file hands the environment on to it.
  $launcher = $Calls.Count -eq 1 -and $Calls[0].Command -eq '& (script file)'
  foreach ($kv in $EnvPairs.GetEnumerator()) {
    if ($kv.Value -ne '' -and $words.Contains($kv.Value)) { Fail $Where "the value of $($kv.Key) stands in the script's text" }
    if ($kv.Value -ne '' -and -not $launcher -and -not $received[$kv.Key]) { Fail $Where "no cmdlet receives the password of $($kv.Key)" }
  }
}

# The scripts of a slot in the order they were composed: the .ps1 texts, and
# the command lines that start a script file with its arguments.
function Get-Scripts([string]$SlotDir) {
  $runs = foreach ($f in (Get-ChildItem -LiteralPath $SlotDir -File | Where-Object { $_.Name -match '^\d{3}\.(ps1|cmd|cmdline)$' })) {
    $text = Read-Composed $f.FullName
    if ($f.Extension -eq '.ps1') {
      # The text of a script started with -file, read where the program writes
      # its own: nothing there.
      if ($text.Trim() -eq '') { continue }
      [pscustomobject]@{ File = $f; Text = $text; Arguments = @(); Started = $null }
    } else {
      $inv = Get-FileInvocation $text
      if (-not $inv) { continue }
      $leaf = ($inv.Script -split '\\')[-1]
      $known = $FileScripts | Where-Object { [System.IO.Path]::GetFileName($_) -ieq $leaf } | Select-Object -First 1
      $body = if ($known) { [System.IO.File]::ReadAllText($known, $Utf8) } else { $null }
      [pscustomobject]@{ File = $f; Text = $body; Arguments = $inv.Arguments; Started = $inv.Script }
    }
  }
  @($runs | Sort-Object { $_.File.Name })
}

function Invoke-Slot([string]$SlotDir, [string]$Entry, [string]$Slot) {
  $runs = foreach ($s in (Get-Scripts $SlotDir)) {
    $f = $s.File
    $text = $s.Text
    $where = "$Entry/$Slot/$($f.Name)"
    if ($null -eq $text) { Fail $where "starts the script file $($s.Started), whose text the runner was not given"; continue }
    $envPairs = Read-Env ($f.FullName -replace '\.\w+$', '.env')
    $environment = @{} + $MachineEnvironment
    foreach ($kv in $envPairs.GetEnumerator()) { $environment[$kv.Key] = $kv.Value }
    $r = Invoke-WithStandIns $text $environment $s.Arguments
    $Counts.scripts++
    $Counts.calls += $r.Calls.Count
    $known = $KnownExceptions | Where-Object { $text -match $_.Match } | Select-Object -First 1
    if ($known) {
      if (-not $ExceptionsSeen.Contains($known.Reason)) { $ExceptionsSeen.Add($known.Reason) }
    } else {
      foreach ($e in $r.Errors) { Fail $where $e }
    }
    Test-Secrets $where $text $envPairs $r.Calls
    if ($Out) {
      $dir = Join-Path (Join-Path $Out $Entry) $Slot
      [void][System.IO.Directory]::CreateDirectory($dir)
      ConvertTo-Json -InputObject @($r.Calls) -Depth 5 | Set-Content -LiteralPath (Join-Path $dir ($f.BaseName + '.calls.json')) -Encoding utf8
    }
    if ($ShowCalls) { Write-Host "$where"; foreach ($c in $r.Calls) { Write-Host ('    ' + (Format-Call $c)) } }
    [pscustomobject]@{ Name = $f.Name; Where = $where; Calls = $r.Calls; Known = [bool]$known }
  }
  @($runs)
}

function Compare-Runs([object[]]$Plain, [object[]]$Hostile, [string]$Value) {
  if ($Hostile.Count -ne $Plain.Count) {
    Fail "$($Hostile[0].Where)" "the hostile run composed $($Hostile.Count) script(s), the plain run $($Plain.Count)"
    return
  }
  for ($s = 0; $s -lt $Plain.Count; $s++) {
    $pr = $Plain[$s]; $hr = $Hostile[$s]
    if ($pr.Known -or $hr.Known) { continue }
    $where = $hr.Where
    $pc = @($pr.Calls); $hc = @($hr.Calls)
    if ($pc.Count -ne $hc.Count) {
      Fail $where ("makes $($hc.Count) calls where the plain script makes $($pc.Count):`n      plain:   " +
        (($pc | ForEach-Object { $_.Command }) -join ', ') + "`n      hostile: " + (($hc | ForEach-Object { $_.Command }) -join ', '))
      continue
    }
    for ($i = 0; $i -lt $pc.Count; $i++) {
      $a = $pc[$i]; $b = $hc[$i]
      if ($a.Command -ne $b.Command) { Fail $where "call $($i + 1) is $($b.Command), in the plain script $($a.Command)"; continue }
      $an = @($a.Parameters.Keys) -join ','; $bn = @($b.Parameters.Keys) -join ','
      if ($an -ne $bn) { Fail $where "$($b.Command) is bound -$($bn -replace ',', ' -') where the plain script binds -$($an -replace ',', ' -')`n      $(Format-Call $b)"; continue }
      foreach ($k in $a.Parameters.Keys) {
        $av = @($a.Parameters[$k]); $bv = @($b.Parameters[$k])
        if ($av.Count -ne $bv.Count) { Fail $where "$($b.Command) -$k receives $($bv.Count) value(s) where the plain script passes $($av.Count): <$((($bv | ForEach-Object { Show $_ }) -join '>,<'))>"; continue }
        for ($j = 0; $j -lt $av.Count; $j++) {
          $Counts.values++
          switch (Compare-Value $av[$j] $bv[$j] $Value) {
            'whole' { $Counts.whole++ }
            'instance' { $Counts.instanceNames++ }
            'changed' { Fail $where "$($b.Command) -$k receives <$(Show $bv[$j])>, meant: <$(Show $av[$j].Replace('Plain', $Value))>" }
          }
        }
      }
    }
  }
}

# ------------------------------------------------------------------ main

# The runspace reaches no program, whatever way a script names it.
foreach ($probe in '& /bin/sh -c "exit 0"', 'sh -c "exit 0"', 'pwsh -c 1', '& "C:\Windows\System32\cmd.exe" /c ver',
    'Invoke-Expression "sh"', '. ./x.ps1', 'Get-Content /etc/hostname', '[System.Diagnostics.Process]::Start("sh")',
    '[IO.File]::ReadAllText("/etc/hostname")') {
  $r = Invoke-WithStandIns $probe @{}
  if (-not @($r.Errors | Where-Object { $_ -like 'calls a command with no stand-in*' -or $_ -like 'names the .NET type*' }).Count -or $r.Calls.Count) {
    Write-Host "psrun: the stand-in runspace reaches the machine: $probe"; exit 1
  }
}

if (-not (Test-Path -LiteralPath $Composed -PathType Container)) { Write-Host "psrun: no folder $Composed"; exit 1 }
foreach ($entryDir in (Get-ChildItem -LiteralPath $Composed -Directory | Sort-Object Name)) {
  $entry = $entryDir.Name
  $plainDir = Join-Path $entryDir.FullName 'plain'
  $plain = @(if (Test-Path -LiteralPath $plainDir) { Invoke-Slot $plainDir $entry 'plain' })
  foreach ($slotDir in (Get-ChildItem -LiteralPath $entryDir.FullName -Directory | Where-Object Name -match '^v\d+$' | Sort-Object Name)) {
    $valueFile = Join-Path $slotDir.FullName 'value.txt'
    $value = if (Test-Path -LiteralPath $valueFile) { [System.IO.File]::ReadAllText($valueFile, $Utf8) } else { '' }
    $hostile = @(Invoke-Slot $slotDir.FullName $entry $slotDir.Name)
    # A refused value composes no script: nothing to compare.
    if ($hostile.Count -eq 0) { continue }
    if ($plain.Count -eq 0) { Fail "$entry/$($slotDir.Name)" 'composes a script where the plain value composes none'; continue }
    Compare-Runs $plain $hostile $value
  }
}

foreach ($f in $Failures) { Write-Host "FAIL $f" }
foreach ($r in $ExceptionsSeen) { Write-Host "known exception: $r" }
Write-Host ("psrun: scripts run {0}, calls recorded {1}, values compared {2} (whole {3}, as instance names {4}), passwords checked {5}, failures {6}" -f
  $Counts.scripts, $Counts.calls, $Counts.values, $Counts.whole, $Counts.instanceNames, $Counts.secrets, $Counts.failures)
if ($Counts.scripts -eq 0) { Write-Host "psrun: no script found under $Composed"; exit 1 }
if ($Counts.failures) { exit 1 }
exit 0
