# Parses PowerShell texts with PowerShell's own parser. Reads a JSON array of
# {id, text}, writes a JSON array of {id, errors, shape}: the parse errors and
# the tree in walk order, each node's type followed by what a spliced value
# could change: the values of string constants, expandable strings and
# variables, and for each command its name, parameter names and the number
# of its arguments.
using namespace System.Management.Automation.Language
param([Parameter(Mandatory)][string]$In, [Parameter(Mandatory)][string]$Out)
$ErrorActionPreference = 'Stop'

$items = [System.IO.File]::ReadAllText($In, [System.Text.Encoding]::UTF8) | ConvertFrom-Json -NoEnumerate
$results = [System.Collections.Generic.List[object]]::new()
foreach ($item in $items) {
  $tokens = $null
  $errors = $null
  $ast = [Parser]::ParseInput([string]$item.text, [ref]$tokens, [ref]$errors)
  $shape = [System.Collections.Generic.List[string]]::new()
  foreach ($node in $ast.FindAll({ $true }, $true)) {
    $shape.Add($node.GetType().Name)
    if ($node -is [CommandAst]) {
      $names = @($node.CommandElements | Where-Object { $_ -is [CommandParameterAst] } | ForEach-Object { $_.ParameterName })
      $arguments = $node.CommandElements.Count - 1 - $names.Count
      $shape.Add('C:' + [string]$node.GetCommandName() + ' -' + ($names -join ' -') + ' /' + $arguments)
    } elseif ($node -is [StringConstantExpressionAst]) {
      $shape.Add('S:' + $node.Value)
    } elseif ($node -is [ExpandableStringExpressionAst]) {
      $shape.Add('E:' + $node.Value)
    } elseif ($node -is [VariableExpressionAst]) {
      $shape.Add('V:' + $node.VariablePath.UserPath)
    }
  }
  $messages = @($errors | ForEach-Object { "$($_.Extent.StartLineNumber):$($_.Extent.StartColumnNumber) $($_.ErrorId): $($_.Message)" })
  $results.Add([pscustomobject]@{ id = $item.id; errors = $messages; shape = $shape.ToArray() })
}
$json = ConvertTo-Json -InputObject $results.ToArray() -Depth 4 -Compress
[System.IO.File]::WriteAllText($Out, $json, [System.Text.UTF8Encoding]::new($false))
