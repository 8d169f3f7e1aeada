#include "runner/plan.h"

#include <algorithm>

#include "common/path.h"
#include "common/text.h"
#include "database/restore.h"
#include "product/instances.h"
#include "sql/batch.h"
#include "sql/discovery.h"
#include "sysaccess/encodings.h"

namespace ferrule {

namespace {

bool OneOf(const std::string& value, std::initializer_list<const char*> allowed) {
  return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return EqualsNoCase(value, a); });
}

// What a path must be: one the window's dialogs would give, a drive's or a
// share's, whose names reach Windows as they are typed.
std::string PathProblem(const std::string& value) {
  if (!IsFullPath(value) || IsPrefixedPath(value) || value.find('"') != std::string::npos)
    return "a full path (C:\\... or \\\\server\\share\\...)";
  const std::vector<std::string> names = NamesEndingInDotOrBlank(value);
  return names.empty() ? "" : "names that end in neither a dot nor a blank, which Windows drops: \"" + names.front() + "\"";
}

std::string RefusalText(const std::string& what, const Refusal& refusal) {
  return what + " " + refusal.why + " and is refused: " + refusal.shown;
}

// The steps whose command takes the installation ID as a database name, or
// the Databases tab's database, and refuses what no batch can hold.
bool ChecksIdAsDatabase(StepKind kind) { return kind == StepKind::InstallCronus || kind == StepKind::RestoreDatabase; }
bool ChecksDatabase(StepKind kind) {
  return kind == StepKind::DeleteDatabase || kind == StepKind::RecoverySimple || kind == StepKind::AddWindowsUser ||
         kind == StepKind::DeleteAllUsers;
}

// The values that name what a step works on, besides the installation ID.
constexpr const char* kTargets[] = {"database", "service"};

void LeaveOutTargets(std::map<std::string, std::string>& form) {
  for (const char* target : kTargets) form.erase(target);
}

// The credential type as the window's list spells it.
std::string CredentialTypeOf(const std::string& value) {
  for (const char* type : {"Windows", "UserName", "NavUserPassword", "AccessControlService"})
    if (EqualsNoCase(value, type)) return type;
  return value;
}

std::string Value(const std::map<std::string, std::string>& form, const std::string& name) {
  const auto it = form.find(name);
  return it == form.end() ? "" : it->second;
}

}  // namespace

std::string ValueProblem(const std::string& parameter, const std::string& value) {
  const std::string& p = parameter;
  if (p == "sql")
    return !value.empty() && IsPlainServerName(value) ? ""
                                                      : "a server name, which cannot be empty or hold blanks, quotes or \"|\"";
  if (p == "auth") return OneOf(value, {"windows", "sql"}) ? "" : "windows or sql";
  if (p == "login") return value.empty() ? "the SQL login's name" : "";
  if (p == "password-env") {
    const bool name = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    return name ? "" : "the name of an environment variable (letters, digits, \"_\")";
  }
  if (p == "id" || p == "database") return value.empty() ? "a name" : "";
  if (p == "credentials")
    return OneOf(value, {"Windows", "UserName", "NavUserPassword", "AccessControlService"})
               ? ""
               : "Windows, UserName, NavUserPassword or AccessControlService";
  if (p == "licence" && EqualsNoCase(value, "media")) return "";
  if (p == "install-to" || p == "media" || p == "iso" || p == "licence" || p == "app") return PathProblem(value);
  if (p == "file") {
    if (const std::string problem = PathProblem(value); !problem.empty()) return problem;
    if (!IsRestorableFile(value)) return "a backup (.bak), a data file (.mdf) or product data (.navdata)";
    const Refusal refusal = BatchRefusal("file", value);
    return refusal ? RefusalText("file", refusal) : "";
  }
  if (p == "delete") return EqualsNoCase(value, "yes") ? "" : "yes: a step that deletes runs only with it";
  if (p == "db-default-folder" || p == "overwrite" || p == "uninstall" || p == "json")
    return OneOf(value, {"yes", "no"}) ? "" : "yes or no";
  if (p == "shorten") return OneOf(value, {"yes", "no", "cancel"}) ? "" : "yes, no or cancel";
  if (p == "shortcuts") return OneOf(value, {"user", "all"}) ? "" : "user or all";
  if (p == "service") {
    if (value.empty()) return "a service's name";
    const Refusal refusal = OneLineRefusal(value);
    return refusal ? RefusalText("service", refusal) : "";
  }
  return "";
}

std::vector<std::string> PlanWarnings(const Plan& plan) {
  for (const PlanStep& step : plan.steps) {
    const StepKind kind = step.definition->kind;
    const bool names = kind == StepKind::InstallCronus || kind == StepKind::RestoreDatabase ||
                       kind == StepKind::CopyClassicClient || kind == StepKind::CopyRtc ||
                       kind == StepKind::CopyMiddleTier || kind == StepKind::CopyWebClient;
    if (names && Value(step.form, "id").empty())
      return {plan.file + ":" + std::to_string(step.line) + ": " + step.definition->caption +
              ": no id= is given, so each run makes a new database, instance and shortcuts, named after the media's "
              "version and the start time; give id=NAME for a plan that can run again"};
  }
  return {};
}

std::vector<std::string> CheckPlan(Host& /*host*/, const std::string& file, const PlanText& text, Plan& plan) {
  std::vector<std::string> problems;
  auto problem = [&](int line, const std::string& what) { problems.push_back(file + ":" + std::to_string(line) + ": " + what); };
  for (const auto& [line, what] : text.problems) problem(line, what);
  plan.file = file;
  std::map<std::string, std::string> form;
  for (const PlanLine& line : text.lines) {
    const StepDefinition* definition = FindPlanStep(line.step);
    if (!definition) {
      std::string names;
      for (const StepDefinition& s : PlanSteps()) names += (names.empty() ? "" : ", ") + s.caption;
      problem(line.number, "\"" + line.step + "\" is no step; the steps are: " + names);
      continue;
    }
    PlanStep step;
    step.line = line.number;
    step.definition = definition;
    // What a deleting step works on is named on its own line; what it names
    // there is not left for the steps after it either.
    const std::map<std::string, std::string> before = form;
    if (definition->removes) LeaveOutTargets(form);
    bool fine = true;
    for (const auto& [name, value] : line.parameters) {
      const PlanParameter* parameter = FindPlanParameter(name);
      if (!parameter || !Takes(*definition, name)) {
        problem(line.number, definition->caption + " has no parameter \"" + name + "\"; it takes: " +
                                 (definition->takes.empty() ? std::string("none") : Joined(definition->takes, ", ")));
        fine = false;
        continue;
      }
      if (const std::string wanted = ValueProblem(name, value); !wanted.empty()) {
        problem(line.number, definition->caption + ": " + name + "=" + value + " is refused; " + name + " takes " + wanted);
        fine = false;
        continue;
      }
      if (!parameter->repeats && step.own.count(name) && !parameter->holds) {
        problem(line.number, definition->caption + ": " + name + " is given twice");
        fine = false;
        continue;
      }
      if (parameter->holds) {
        if (name == "media") form.erase("iso");
        if (name == "iso") form.erase("media");
        step.mediaGiven = step.mediaGiven || name == "media" || name == "iso";
        form[name] = name == "credentials" ? CredentialTypeOf(value) : value;
      } else {
        step.own[name].push_back(value);
      }
    }
    step.form = form;
    // Without a name on its line a deleting step works on the plan's
    // installation ID: the one in force, as the plan's own steps made it.
    if (definition->removes)
      for (const char* target : kTargets) {
        if (before.count(target)) form[target] = before.at(target);
        else form.erase(target);
      }
    if (!fine) continue;
    for (const std::string& need : definition->needs) {
      const PlanParameter* parameter = FindPlanParameter(need);
      const bool given = need == "media" ? form.count("media") || form.count("iso")
                                         : step.own.count(need) || step.form.count(need);
      if (!given)
        problem(line.number, definition->caption + " needs " + need + "=" + parameter->values +
                                 (parameter->holds ? ", given in this step or an earlier one" : " on its own line"));
    }
    if (EqualsNoCase(Value(form, "auth"), "sql") && Value(form, "login").empty())
      problem(line.number, definition->caption + " logs in to SQL Server with auth=sql, which needs login=NAME");
    // What the window's command would refuse as a database name.
    const auto& values = step.form;
    const std::string database = ChecksDatabase(definition->kind) && !Value(values, "database").empty()
                                     ? Value(values, "database")
                                 : ChecksIdAsDatabase(definition->kind) || ChecksDatabase(definition->kind)
                                     ? Value(values, "id")
                                     : "";
    if (!database.empty())
      if (const Refusal refusal = BatchRefusal("database name", database))
        problem(line.number, definition->caption + ": " + RefusalText("database name", refusal));
    // A name past 30 characters is a question; unanswered, the run would make nothing.
    if (Takes(*definition, "shorten") && !step.own.count("shorten") && !Value(values, "id").empty()) {
      const std::string instance =
          SanitizeInstanceName(Value(values, "id")) + CredentialSuffix(Value(values, "credentials"));
      if (instance.size() > 30)
        problem(line.number, definition->caption + ": the instance name " + instance + " is " +
                                 std::to_string(instance.size()) +
                                 " characters long, over 30: answer shorten=yes (or no) on this line");
    }
    plan.steps.push_back(step);
  }
  if (text.lines.empty() && text.problems.empty()) problems.push_back(file + ": the plan names no step");
  return problems;
}

}  // namespace ferrule
