// The played SQL Server's answers about itself (xp_msver) and its extended
// stored procedures (sp_addextendedproc, sp_dropextendedproc, grants on them;
// sys.extended_procedures lists them, sqlsources.cpp).
//
// The registered procedures are kept beside the state file, in
// C:\ferrule-sim\xprocs.txt, one a line: server | procedure | library.

#include <vector>

#include "machine.h"
#include "sqlcmd.h"
#include "text.h"

namespace sim {

namespace {

struct ExtendedProc {
  std::string server, name, library;
};

std::string XprocsPath() { return SimFolder() + "\\xprocs.txt"; }

std::vector<ExtendedProc> LoadProcs() {
  std::vector<ExtendedProc> procs;
  for (const std::string& line : Split(ReadBytes(XprocsPath()).value_or(""), "\n")) {
    std::vector<std::string> f = Split(line, " | ");
    if (f.size() == 3) procs.push_back({Trim(f[0]), Trim(f[1]), Trim(f[2])});
  }
  return procs;
}

void SaveProcs(const std::vector<ExtendedProc>& procs) {
  std::string text;
  for (const ExtendedProc& p : procs) text += p.server + " | " + p.name + " | " + p.library + "\n";
  if (!WriteFileAtomically(XprocsPath(), text)) WriteStderr("toolstub: sqlcmd: cannot write " + XprocsPath() + "\r\n");
}

ExtendedProc* FindProc(std::vector<ExtendedProc>& procs, const SqlSession& s, const std::string& name) {
  for (ExtendedProc& p : procs)
    if (SameText(p.server, s.server.name) && SameText(p.name, name)) return &p;
  return nullptr;
}

void ProcedureMessage(SqlSession& s, int number, int level, int state, const std::string& procedure, int line,
                      const std::string& text) {
  s.out.ProcedureMessage(number, level, state, s.serverName, procedure, line, text);
}

bool RefusedToNonSysadmin(SqlSession& s, const std::string& procedure) {
  if (s.IsSysadmin()) return false;
  ProcedureMessage(s, 15247, 16, 1, procedure, 1, "User does not have permission to perform this action.");
  return true;
}

// Every local server of the simulated machine runs on 64-bit Windows.
void MsVer(SqlSession& s, const SqlMatch&) {
  ResultSet result{{IntColumn("Index"), SysnameColumn("Name"), IntColumn("Internal_Value"),
                    NVarCharColumn("Character_Value", 255)},
                   {{"1", "ProductName", std::nullopt, "Microsoft SQL Server"},
                    {"2", "ProductVersion", "983040", "15.0.2000.5"},
                    {"3", "Language", "1033", "English (United States)"},
                    {"4", "Platform", std::nullopt, "NT x64"},
                    {"5", "Comments", std::nullopt, "SQL"},
                    {"6", "CompanyName", std::nullopt, "Microsoft Corporation"},
                    {"15", "WindowsVersion", "197329158", "6.3 (19045)"},
                    {"16", "ProcessorCount", "2", "2"},
                    {"19", "PhysicalMemory", "16064", "16064 (16843751424)"}}};
  s.out.Table(result, !s.nocount);
}

void DropProc(SqlSession& s, const SqlMatch& g) {
  if (RefusedToNonSysadmin(s, "sp_dropextendedproc")) return;
  const std::string name = g[2];
  std::vector<ExtendedProc> procs = LoadProcs();
  if (!FindProc(procs, s, name)) {
    ProcedureMessage(s, 3701, 11, 5, "sp_dropextendedproc", 18,
                     "Cannot drop the procedure '" + name + "', because it does not exist or you do not have permission.");
    return;
  }
  std::erase_if(procs, [&](const ExtendedProc& p) { return SameText(p.server, s.server.name) && SameText(p.name, name); });
  SaveProcs(procs);
}

void AddProc(SqlSession& s, const SqlMatch& g) {
  if (RefusedToNonSysadmin(s, "sp_addextendedproc")) return;
  const std::string name = g[2];
  std::vector<ExtendedProc> procs = LoadProcs();
  if (FindProc(procs, s, name)) {
    ProcedureMessage(s, 2714, 16, 6, "sp_addextendedproc", 27,
                     "There is already an object named '" + name + "' in the database.");
    return;
  }
  procs.push_back({s.server.name, name, g[3]});
  SaveProcs(procs);
}

void GrantExecute(SqlSession& s, const SqlMatch& g) {
  std::vector<ExtendedProc> procs = LoadProcs();
  if (!FindProc(procs, s, g[1]))
    s.out.Message(15151, 16, 1, s.serverName, 1,
                  "Cannot find the object '" + g[1] + "', because it does not exist or you do not have permission.");
}

// A procedure call that starts its batch needs no EXEC.
const SqlRule kXpRules[] = {
    {"{exec|execute|} xp_msver", MsVer},
    {"{exec|execute|} sp_dropextendedproc {text}", DropProc},
    {"{exec|execute|} sp_addextendedproc {text}, {text}", AddProc},
    {"grant execute on {name} to {public|[public]}", GrantExecute},
};

}  // namespace

std::vector<std::pair<std::string, std::string>> RegisteredProcedures(const SqlSession& s) {
  std::vector<std::pair<std::string, std::string>> registered;
  for (const ExtendedProc& p : LoadProcs())
    if (SameText(p.server, s.server.name)) registered.push_back({p.name, p.library});
  return registered;
}

bool AnswerXpBatch(SqlSession& session, const std::vector<SqlToken>& tokens, size_t& reached) {
  return AnswerFromRules(session, tokens, kXpRules, reached);
}

}  // namespace sim
