#include "profile.h"

#include <regex>
#include <vector>

#include "machine.h"
#include "text.h"

namespace sim {

namespace {

MachineProfile ReadProfile() {
  MachineProfile p;
  auto bytes = ReadBytes(SimFolder() + "\\profile.txt");
  if (!bytes) return p;
  std::string text = bytes->substr(0, 3) == "\xEF\xBB\xBF" ? bytes->substr(3) : *bytes;
  for (const std::string& raw : Split(text, "\n")) {
    const std::string line = Trim(raw.substr(0, raw.find('#')));
    const size_t blank = line.find_first_of(" \t");
    if (blank == std::string::npos) continue;
    const std::string name = Lower(line.substr(0, blank)), value = Lower(Trim(line.substr(blank)));
    if (name == "language") p.german = value == "de";
    if (name == "nocount") p.nocount = value == "yes";
    if (name == "sysadmin") p.sysadminThroughGroup = value == "group";
    if (name == "collation" && !value.empty() && value.find_first_not_of("0123456789") == std::string::npos &&
        value.size() < 6)
      p.collationCodePage = static_cast<unsigned>(std::stoul(value));
  }
  return p;
}

// The built-in accounts the programs name, as Windows names them in each
// language it speaks here.
struct BuiltinAccount {
  const char* sid;
  const char* english;
  const char* german;
};
constexpr BuiltinAccount kBuiltinAccounts[] = {
    {"S-1-5-18", "NT AUTHORITY\\SYSTEM", "NT-AUTORIT\xC3\x84T\\SYSTEM"},
    {"S-1-5-19", "NT AUTHORITY\\LOCAL SERVICE", "NT-AUTORIT\xC3\x84T\\LOKALER DIENST"},
    {"S-1-5-20", "NT AUTHORITY\\NETWORK SERVICE", "NT-AUTORIT\xC3\x84T\\NETZWERKDIENST"},
    {"S-1-5-32-544", "BUILTIN\\Administrators", "VORDEFINIERT\\Administratoren"},
    {"S-1-5-32-545", "BUILTIN\\Users", "VORDEFINIERT\\Benutzer"},
};

const char* NameIn(const BuiltinAccount& a, bool german) { return german ? a.german : a.english; }

// "NT AUTHORITY\SYSTEM" matches "SYSTEM" and the whole name, as
// LookupAccountName takes an account of a built-in authority without it.
bool NamesAccount(const std::string& given, const std::string& full) {
  if (SameText(given, full)) return true;
  const size_t slash = full.find('\\');
  return given.find('\\') == std::string::npos && SameText(given, full.substr(slash + 1));
}

// The server messages the played SQL Server prints, in English as it
// composes them and in German; %s stands for an insert, in the same order
// in both. A number may have several messages (3701 for a database and for
// a procedure).
struct ServerMessage {
  int number;  // 0 for the lines without a number
  const char* english;
  const char* german;
};
constexpr ServerMessage kServerMessages[] = {
    {102, "Incorrect syntax near '%s'.", "Falsche Syntax in der N\xC3\xA4he von '%s'."},
    {156, "Incorrect syntax near the keyword '%s'.", "Falsche Syntax in der N\xC3\xA4he des %s-Schl\xC3\xBCsselworts."},
    {105, "Unclosed quotation mark after the character string '%s'.",
     "Nicht geschlossenes Anf\xC3\xBChrungszeichen nach der Zeichenfolge '%s'."},
    {137, "Must declare the scalar variable \"%s\".", "Die \"%s\"-Skalarvariable muss deklariert werden."},
    {207, "Invalid column name '%s'.", "Ung\xC3\xBCltiger Spaltenname '%s'."},
    {208, "Invalid object name '%s'.", "Ung\xC3\xBCltiger Objektname '%s'."},
    {911, "Database '%s' does not exist. Make sure that the name is entered correctly.",
     "Die Datenbank '%s' ist nicht vorhanden. Stellen Sie sicher, dass der Name richtig eingegeben wurde."},
    {916, "The server principal \"%s\" is not able to access the database \"%s\" under the current security context.",
     "Der Serverprinzipal \"%s\" kann unter dem aktuellen Sicherheitskontext nicht auf die Datenbank \"%s\" "
     "zugreifen."},
    {942, "Database '%s' cannot be opened because it is %s.",
     "Die Datenbank '%s' kann nicht ge\xC3\xB6" "ffnet werden, da sie %s ist."},
    {1801, "Database '%s' already exists. Choose a different database name.",
     "Die Datenbank '%s' ist bereits vorhanden. W\xC3\xA4hlen Sie einen anderen Datenbanknamen."},
    {3701, "Cannot drop the database '%s', because it does not exist or you do not have permission.",
     "Die Datenbank '%s' kann nicht gel\xC3\xB6scht werden, da sie nicht vorhanden ist oder Sie nicht \xC3\xBC"
     "ber die erforderliche Berechtigung verf\xC3\xBCgen."},
    {3701, "Cannot drop the procedure '%s', because it does not exist or you do not have permission.",
     "Die Prozedur '%s' kann nicht gel\xC3\xB6scht werden, da sie nicht vorhanden ist oder Sie nicht \xC3\xBC"
     "ber die erforderliche Berechtigung verf\xC3\xBCgen."},
    {15007, "'%s' is not a valid login or you do not have permission.",
     "'%s' ist kein g\xC3\xBCltiger Anmeldename, oder Sie verf\xC3\xBCgen nicht \xC3\xBC"
     "ber die entsprechende Berechtigung."},
    {15401, "Windows NT user or group '%s' not found. Check the name again.",
     "Der Windows NT-Benutzer bzw. die Windows NT-Gruppe '%s' wurde nicht gefunden. \xC3\x9C"
     "berpr\xC3\xBC" "fen Sie den Namen erneut."},
    {18456, "Login failed for user '%s'.", "Fehler bei der Anmeldung f\xC3\xBCr den Benutzer '%s'."},
    {0, "%s percent processed.", "%s Prozent verarbeitet."},
    {0, "Processed %s pages for database '%s', file '%s' on file %s.",
     "Es wurden %s Seiten f\xC3\xBCr die Datenbank '%s', Datei '%s' f\xC3\xBCr Datei %s verarbeitet."},
    {0, "RESTORE DATABASE successfully processed %s pages in %s seconds (%s MB/sec).",
     "RESTORE DATABASE hat erfolgreich %s Seiten in %s Sekunden (%s MB/s) verarbeitet."},
};

// The English form as a pattern whose groups are the inserts.
std::regex PatternOf(const std::string& english) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  std::string pattern;
  for (const std::string& piece : Split(english, "%s")) {
    if (!pattern.empty()) pattern += "([\\s\\S]*)";
    pattern += std::regex_replace(piece, special, "\\$&");
  }
  return std::regex(pattern);
}

}  // namespace

const MachineProfile& Profile() {
  static const MachineProfile profile = ReadProfile();
  return profile;
}

std::string AccountNameOfSid(const std::string& sid) {
  for (const BuiltinAccount& a : kBuiltinAccounts)
    if (SameText(a.sid, sid)) return NameIn(a, Profile().german);
  return "";
}

bool IsForeignAccountName(const std::string& name) {
  for (const BuiltinAccount& a : kBuiltinAccounts)
    if (SameText(name, NameIn(a, !Profile().german))) return true;
  return false;
}

std::string SidOfAccountName(const std::string& name) {
  for (const BuiltinAccount& a : kBuiltinAccounts)
    if (NamesAccount(name, NameIn(a, Profile().german))) return a.sid;
  return "";
}

std::string ServerMessageText(int number, const std::string& english) {
  if (!Profile().german) return english;
  for (const ServerMessage& m : kServerMessages) {
    std::smatch inserts;
    if (m.number != number || !std::regex_match(english, inserts, PatternOf(m.english))) continue;
    const std::vector<std::string> pieces = Split(m.german, "%s");
    std::string text = pieces[0];
    for (size_t k = 1; k < pieces.size(); ++k) text += inserts[k].str() + pieces[k];
    return text;
  }
  return english;
}

}  // namespace sim
