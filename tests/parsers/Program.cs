// Reads every SQL batch and PowerShell script the tests composed with the
// parsers of the real tools: Microsoft's T-SQL parser (quoted identifiers on,
// as sqlcmd -I sets them) and PowerShell's own parser. A text either parser
// rejects fails the run, unless it is a known exception listed below.
//
//   parsecheck composed <dir> <pwsh>      the texts the unit tests' recorder wrote:
//       <dir>/<entry>/<slot>/NNN.<ext>, slot "plain" or "vNN", value.txt the value.
//       Also compares each value's run with the plain one through the parsers.
//   parsecheck journals <e2e-artifacts> <pwsh>   the played tools' journals of
//       the end-to-end scenarios (<scenario>/journal.jsonl).
using System.Diagnostics;
using System.Text;
using System.Text.Json;
using System.Text.RegularExpressions;
using Microsoft.SqlServer.TransactSql.ScriptDom;

namespace ParseCheck;

record Text(string Where, string Kind, string Body, bool SubstitutesVariables = false);

static class Program {
  // Texts a real parser rejects although the program is meant to compose them
  // as they stand: where (a part of the place the text comes from), a part of
  // the text, and why it stays.
  static readonly (string Where, string Contains, string Reason)[] KnownExceptions = {
  };

  static int errors;
  static int exceptions;
  static readonly HashSet<string> exceptionsSeen = new();

  static int Main(string[] args) {
    Encoding.RegisterProvider(CodePagesEncodingProvider.Instance);
    if (args.Length != 3 || (args[0] != "composed" && args[0] != "journals")) {
      Console.Error.WriteLine("usage: parsecheck composed|journals <dir> <pwsh>");
      return 2;
    }
    if (!File.Exists(args[2])) {
      Console.Error.WriteLine($"FAIL: PowerShell is missing at {args[2]} (scripts/setup installs it)");
      return 1;
    }
    if (!Directory.Exists(args[1])) {
      Console.Error.WriteLine($"FAIL: {args[1]} does not exist: nothing was composed to check");
      return 1;
    }
    return args[0] == "composed" ? Composed(args[1], args[2]) : Journals(args[1], args[2]);
  }

  // ---------------------------------------------------------------------------
  // Reading the texts

  // UTF-8 when the bytes are, else the ANSI code page the program writes files in.
  static string Decode(byte[] bytes) {
    int start = bytes.Length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    try {
      return new UTF8Encoding(false, true).GetString(bytes, start, bytes.Length - start);
    } catch (DecoderFallbackException) {
      return Encoding.GetEncoding(1252).GetString(bytes);
    }
  }

  static readonly Regex GoLine = new(@"^[ \t]*go(?:[ \t]+[0-9]+)?[ \t]*$", RegexOptions.IgnoreCase);
  // Lines sqlcmd takes as its own commands: ':' commands, '!!', and those it
  // also knows without the colon.
  static readonly Regex SqlcmdCommand = new(
      @"^[ \t]*(?::[ \t]*(?:setvar|r|on|error|out|perftrace|connect|exit|quit|reset|ed|list|listvar|serverlist|xml|help)\b|!!|(?:ed|reset|quit|exit)\b)",
      RegexOptions.IgnoreCase);

  // The batches sqlcmd sends: the text cut at its "go" lines.
  static List<string> Batches(string text) {
    var batches = new List<string>();
    var current = new StringBuilder();
    foreach (string raw in text.Replace("\r\n", "\n").Split('\n')) {
      if (GoLine.IsMatch(raw)) {
        batches.Add(current.ToString());
        current.Clear();
      } else {
        current.Append(raw).Append('\n');
      }
    }
    batches.Add(current.ToString());
    return batches.Where(b => b.Trim().Length > 0).ToList();
  }

  // ---------------------------------------------------------------------------
  // SQL

  sealed class SqlShape : TSqlFragmentVisitor {
    public readonly List<string> Items = new();
    public override void Visit(TSqlFragment node) {
      Items.Add(node.GetType().Name);
      if (node is Identifier id) Items.Add("I:" + id.Value);
      else if (node is Literal literal) Items.Add("L:" + literal.Value);
    }
  }

  static int sqlBatches;
  static int psScripts;

  // Parses every batch of a sqlcmd input; the shape of each, or null where it failed.
  static List<List<string>>? CheckSql(Text t) {
    var shapes = new List<List<string>>();
    bool ok = true;
    foreach (string line in t.Body.Replace("\r\n", "\n").Split('\n'))
      if (SqlcmdCommand.IsMatch(line)) ok &= Fail(t, $"sqlcmd takes this line as its own command: {line.Trim()}");
    if (t.SubstitutesVariables && t.Body.Contains("$("))
      ok &= Fail(t, "sqlcmd without -x fills $(name) from its variables and the environment");
    foreach (string batch in Batches(t.Body)) {
      ++sqlBatches;
      var parser = new TSql160Parser(true);
      TSqlFragment fragment = parser.Parse(new StringReader(batch), out IList<ParseError> parseErrors);
      if (parseErrors.Count > 0) {
        ok &= Fail(t, "T-SQL parse error: " + string.Join("; ",
            parseErrors.Select(e => $"{e.Line}:{e.Column} {e.Message}")), batch);
        continue;
      }
      var shape = new SqlShape();
      fragment.Accept(shape);
      shapes.Add(shape.Items);
    }
    return ok ? shapes : null;
  }

  static string StatementKinds(List<string> shape) =>
      string.Join(" ", shape.Where(s => s.EndsWith("Statement")));

  // ---------------------------------------------------------------------------
  // PowerShell: one run of pwsh for all scripts

  static Dictionary<string, (string[] Errors, List<string> Shape)> ParsePowerShell(string pwsh, List<Text> scripts) {
    string work = Path.Combine(Path.GetTempPath(), "parsecheck-" + Environment.ProcessId);
    Directory.CreateDirectory(work);
    try {
      string input = Path.Combine(work, "in.json"), output = Path.Combine(work, "out.json");
      var items = scripts.Select((s, i) => new { id = i.ToString(), text = s.Body }).ToList();
      File.WriteAllText(input, JsonSerializer.Serialize(items), new UTF8Encoding(false));
      string helper = Path.Combine(AppContext.BaseDirectory, "psast.ps1");
      var start = new ProcessStartInfo(pwsh) { RedirectStandardError = true, UseShellExecute = false };
      foreach (string a in new[] { "-NoProfile", "-NonInteractive", "-File", helper, "-In", input, "-Out", output })
        start.ArgumentList.Add(a);
      using Process p = Process.Start(start) ?? throw new InvalidOperationException("pwsh did not start");
      string stderr = p.StandardError.ReadToEnd();
      p.WaitForExit();
      if (p.ExitCode != 0 || !File.Exists(output))
        throw new InvalidOperationException($"pwsh could not parse the scripts (exit {p.ExitCode}): {stderr}");
      var result = new Dictionary<string, (string[], List<string>)>();
      using JsonDocument doc = JsonDocument.Parse(File.ReadAllBytes(output));
      foreach (JsonElement e in doc.RootElement.EnumerateArray()) {
        string[] errs = e.GetProperty("errors").EnumerateArray().Select(x => x.GetString() ?? "").ToArray();
        var shape = e.GetProperty("shape").EnumerateArray().Select(x => x.GetString() ?? "").ToList();
        result[e.GetProperty("id").GetString()!] = (errs, shape);
      }
      return result;
    } finally {
      Directory.Delete(work, true);
    }
  }

  static List<List<string>?> CheckPowerShell(string pwsh, List<Text> scripts) {
    var parsed = ParsePowerShell(pwsh, scripts);
    var shapes = new List<List<string>?>();
    for (int i = 0; i < scripts.Count; ++i) {
      ++psScripts;
      var (errs, shape) = parsed[i.ToString()];
      if (errs.Length > 0) {
        Fail(scripts[i], "PowerShell parse error: " + string.Join("; ", errs), scripts[i].Body);
        shapes.Add(null);
      } else {
        shapes.Add(shape);
      }
    }
    return shapes;
  }

  // ---------------------------------------------------------------------------
  // Errors and known exceptions

  static bool Fail(Text t, string message, string? text = null) {
    foreach (var (where, contains, reason) in KnownExceptions)
      if (t.Where.Contains(where) && (text ?? t.Body).Contains(contains)) {
        ++exceptions;
        if (exceptionsSeen.Add(reason)) Console.WriteLine($"known exception ({t.Where}): {reason}");
        return true;
      }
    ++errors;
    Console.WriteLine($"FAIL {t.Where} [{t.Kind}]: {message}");
    if (errors <= 20) Console.WriteLine(Indent(text ?? t.Body));
    return false;
  }

  static string Indent(string text) {
    string shown = text.Length > 3000 ? text[..3000] + "\n..." : text;
    return "    | " + shown.Replace("\r\n", "\n").Replace("\n", "\n    | ");
  }

  static int Summary(string source, int texts, int minimum, string extra = "") {
    Console.WriteLine($"{source}: {texts} texts, {sqlBatches} SQL batches and {psScripts} PowerShell scripts parsed, " +
                      $"{errors} errors, {exceptions} known exceptions{extra}");
    bool tooFew = sqlBatches < minimum || psScripts < minimum;
    if (tooFew)
      Console.WriteLine($"FAIL: fewer than {minimum} SQL batches or PowerShell scripts found: the texts were not written");
    return errors > 0 || tooFew ? 1 : 0;
  }

  // ---------------------------------------------------------------------------
  // The recorder's folders

  record Artifact(string Name, string Kind, Text Text);

  static List<Artifact> ReadSlot(string entry, string folder) {
    var list = new List<Artifact>();
    foreach (string file in Directory.GetFiles(folder).OrderBy(f => f, StringComparer.Ordinal)) {
      string ext = Path.GetExtension(file).TrimStart('.');
      if (ext is "txt" or "env") continue;
      string name = Path.GetFileName(file);
      list.Add(new Artifact(name, ext, new Text($"{entry}/{Path.GetFileName(folder)}/{name}", ext,
                                                Decode(File.ReadAllBytes(file)))));
    }
    return list;
  }

  static int Composed(string dir, string pwsh) {
    var slots = new List<(string Entry, string Slot, string Value, List<Artifact> Artifacts)>();
    foreach (string entryDir in Directory.GetDirectories(dir).OrderBy(d => d, StringComparer.Ordinal))
      foreach (string slotDir in Directory.GetDirectories(entryDir).OrderBy(d => d, StringComparer.Ordinal)) {
        string valueFile = Path.Combine(slotDir, "value.txt");
        string value = File.Exists(valueFile) ? Encoding.UTF8.GetString(File.ReadAllBytes(valueFile)) : "";
        slots.Add((Path.GetFileName(entryDir), Path.GetFileName(slotDir), value, ReadSlot(Path.GetFileName(entryDir), slotDir)));
      }

    // Parse everything: SQL here, PowerShell in one run of pwsh.
    var shapes = new Dictionary<Artifact, List<List<string>>?>();
    var scripts = new List<Artifact>();
    int texts = 0;
    foreach (var slot in slots)
      foreach (Artifact a in slot.Artifacts) {
        ++texts;
        if (a.Kind == "sql") shapes[a] = CheckSql(a.Text);
        else if (a.Kind == "ps1") scripts.Add(a);
      }
    var psShapes = CheckPowerShell(pwsh, scripts.Select(a => a.Text).ToList());
    for (int i = 0; i < scripts.Count; ++i)
      shapes[scripts[i]] = psShapes[i] is { } s ? new List<List<string>> { s } : null;

    // Each value's run against the plain run of its entry.
    int compared = 0, refused = 0, structureErrors = 0;
    foreach (var group in slots.GroupBy(s => s.Entry)) {
      var plain = group.FirstOrDefault(s => s.Slot == "plain");
      // A value's run compared with nothing would pass unread.
      if (plain.Artifacts == null) {
        ++errors;
        Console.WriteLine($"FAIL {group.Key}: no plain run to compare the values' runs with");
        continue;
      }
      foreach (var run in group.Where(s => s.Slot != "plain")) {
        if (run.Artifacts.Count == 0) {
          ++refused;
          continue;
        }
        // A command that refuses the value still runs its other steps; the
        // unit test holds it to its log line and to texts the plain run had.
        if (Kinds(run.Artifacts) != Kinds(plain.Artifacts)) {
          ++refused;
          continue;
        }
        ++compared;
        string? difference = CompareRuns(plain.Value, plain.Artifacts, run.Value, run.Artifacts, shapes);
        if (difference == null) continue;
        ++errors;
        ++structureErrors;
        Console.WriteLine($"FAIL {run.Entry}/{run.Slot} (value <{Printable(run.Value)}>): {difference}");
      }
    }
    if (compared == 0) {
      Console.WriteLine("FAIL: no value's run was compared with a plain run");
      ++errors;
    }
    return Summary("composed", texts, 1,
                   $"; {compared} hostile values x entry points compared with the plain run through the parsers " +
                   $"({structureErrors} differ), {refused} refused in whole or in part");
  }

  static string Kinds(List<Artifact> l) => string.Join(" ", l.Select(a => a.Kind));

  static string InstanceName(string v) {
    var name = new StringBuilder();
    foreach (Rune r in v.EnumerateRunes())
      name.Append(r.Value < 128 && (char.IsAsciiLetterOrDigit((char)r.Value) || r.Value == '_' || r.Value == '-') ? (char)r.Value : '_');
    return name.ToString();
  }

  static string Printable(string v) {
    string p = v.Replace("\r", "\\r").Replace("\n", "\\n");
    return p.Length > 40 ? p[..40] + "..." : p;
  }

  // Where a value's run differs from the plain one: the kinds of the texts in
  // their order, and for SQL and PowerShell the parsed tree, with the plain
  // value replaced by the hostile one in every name and literal.
  static string? CompareRuns(string plainValue, List<Artifact> plain, string value, List<Artifact> run,
                             Dictionary<Artifact, List<List<string>>?> shapes) {
    // The value may arrive whole, as the file name at the end of a path, or as
    // a server instance name (every character but a-z, 0-9, "_" and "-" an "_").
    string[] forms = { value, value[(value.LastIndexOf('\\') + 1)..], InstanceName(value) };
    // A blank value is no name: the command takes its default in its place.
    bool blank = value.Trim().Length == 0;
    bool Same(string expected, string actual) =>
        expected == actual || (expected.Length > 1 && expected[1] == ':' && plainValue.Length > 0 &&
                               expected.Contains(plainValue) &&
                               (blank || forms.Any(f => expected.Replace(plainValue, f) == actual)));
    for (int i = 0; i < run.Count; ++i) {
      if (!shapes.TryGetValue(run[i], out var hostileShapes)) continue;  // our own lexers compare these
      var plainShapes = shapes[plain[i]];
      if (hostileShapes == null || plainShapes == null) return $"{run[i].Name} did not parse";
      if (hostileShapes.Count != plainShapes.Count)
        return $"{run[i].Name}: {hostileShapes.Count} batches where the plain value gave {plainShapes.Count}";
      for (int b = 0; b < hostileShapes.Count; ++b) {
        var expected = plainShapes[b];
        var actual = hostileShapes[b];
        if (run[i].Kind == "sql" && StatementKinds(expected) != StatementKinds(actual))
          return $"{run[i].Name} batch {b + 1}: statements {StatementKinds(actual)} where the plain value gave {StatementKinds(expected)}";
        int at = 0;
        while (at < expected.Count && at < actual.Count && Same(expected[at], actual[at])) ++at;
        if (at < expected.Count || at < actual.Count)
          return $"{run[i].Name} batch {b + 1}: the parsed tree differs at node {at}: " +
                 $"<{(at < actual.Count ? Printable(actual[at]) : "end")}> where <{(at < expected.Count ? Printable(plainValue.Length > 0 ? expected[at].Replace(plainValue, value) : expected[at]) : "end")}> was expected\n" +
                 Indent(run[i].Text.Body);
      }
    }
    return null;
  }

  // ---------------------------------------------------------------------------
  // The end-to-end journals

  // The arguments of a Windows command line, split as the C runtime does.
  static List<string> SplitArgs(string line) {
    var args = new List<string>();
    int i = 0;
    while (true) {
      while (i < line.Length && (line[i] == ' ' || line[i] == '\t')) ++i;
      if (i >= line.Length) break;
      var arg = new StringBuilder();
      bool quoted = false;
      while (i < line.Length && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
        int slashes = 0;
        while (i < line.Length && line[i] == '\\') { ++slashes; ++i; }
        if (i < line.Length && line[i] == '"') {
          arg.Append('\\', slashes / 2);
          if (slashes % 2 == 1) { arg.Append('"'); ++i; continue; }
          if (quoted && i + 1 < line.Length && line[i + 1] == '"') { arg.Append('"'); i += 2; continue; }
          quoted = !quoted;
          ++i;
          continue;
        }
        arg.Append('\\', slashes);
        if (i < line.Length && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg.Append(line[i++]);
      }
      args.Add(arg.ToString());
    }
    return args;
  }

  static int Journals(string dir, string pwsh) {
    var sql = new List<Text>();
    var scripts = new List<Text>();
    int calls = 0, journals = 0;
    foreach (string scenarioDir in Directory.GetDirectories(dir).OrderBy(d => d, StringComparer.Ordinal)) {
      string scenario = Path.GetFileName(scenarioDir);
      // The simulator's own tests feed its tools odd texts on purpose.
      if (scenario.StartsWith("sim_")) continue;
      string journal = Path.Combine(scenarioDir, "journal.jsonl");
      if (!File.Exists(journal)) continue;
      ++journals;
      int lineNumber = 0;
      foreach (string line in File.ReadAllLines(journal, Encoding.UTF8)) {
        ++lineNumber;
        if (line.Trim().Length == 0) continue;
        using JsonDocument doc = JsonDocument.Parse(line);
        JsonElement call = doc.RootElement;
        string tool = call.GetProperty("tool").GetString() ?? "";
        string argLine = call.TryGetProperty("args", out JsonElement a) ? a.GetString() ?? "" : "";
        string input = call.TryGetProperty("input", out JsonElement inp) ? inp.GetString() ?? "" : "";
        string where = $"{scenario}/journal.jsonl:{lineNumber}";
        List<string> args = SplitArgs(argLine);
        ++calls;
        if (tool.Equals("sqlcmd", StringComparison.OrdinalIgnoreCase)) {
          bool substitutes = !args.Any(x => x.Equals("-x", StringComparison.OrdinalIgnoreCase));
          int q = args.FindIndex(x => x == "-Q" || x == "-q");
          if (q >= 0 && q + 1 < args.Count) sql.Add(new Text(where + " (-Q)", "sql", args[q + 1], substitutes));
          if (args.Contains("-i")) sql.Add(new Text(where + " (-i)", "sql", input, substitutes));
        } else if (tool.Equals("powershell", StringComparison.OrdinalIgnoreCase)) {
          int c = args.FindIndex(x => x.Length > 1 && x[0] == '-' && "-command".StartsWith(x, StringComparison.OrdinalIgnoreCase));
          if (c >= 0 && c + 1 < args.Count) {
            string command = string.Join(" ", args.Skip(c + 1));
            scripts.Add(new Text(where + " (-Command)", "ps1", command));
            if (input.Length > 0 && input != command) scripts.Add(new Text(where + " (script)", "ps1", input));
          } else if (input.Length > 0) {
            scripts.Add(new Text(where + " (script)", "ps1", input));
          }
        }
      }
    }
    foreach (Text t in sql) CheckSql(t);
    CheckPowerShell(pwsh, scripts);
    Console.WriteLine($"journals: {journals} scenarios, {calls} calls of played tools");
    return Summary("journals", sql.Count + scripts.Count, 1);
  }
}
