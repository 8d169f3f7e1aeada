#include "runner/steps.h"

#include <algorithm>

#include "common/text.h"

namespace ferrule {

namespace {

// The form's values as each step of the window reads them.
const std::vector<std::string> kSql = {"sql", "auth", "login", "password-env"};

std::vector<std::string> Form(std::initializer_list<const char*> names, bool withSql = true) {
  std::vector<std::string> all = withSql ? kSql : std::vector<std::string>{};
  for (const char* name : names) all.emplace_back(name);
  return all;
}

std::vector<std::string> With(std::vector<std::string> a, std::initializer_list<const char*> more) {
  for (const char* name : more) a.emplace_back(name);
  return a;
}

std::string Normal(const std::string& name) {
  std::string out;
  for (const std::string& word : Split(TrimWhite(name), " "))
    if (!word.empty()) out += (out.empty() ? "" : " ") + ToLower(word);
  return out;
}

}  // namespace

const std::vector<PlanParameter>& PlanParameters() {
  static const std::vector<PlanParameter> parameters = {
      {"sql", "SERVER or SERVER\\INSTANCE",
       "the SQL Server, as sqlcmd's -S names it; when never given, this computer's instance of the greatest version",
       true},
      {"auth", "windows or sql", "how the SQL Server is logged in to (windows when never given)", true},
      {"login", "NAME", "the SQL login, with auth=sql", true},
      {"password-env", "VARIABLE",
       "the environment variable that holds the SQL login's password; without it the password is asked on the "
       "console, unseen (the password itself never stands in a plan)",
       true},
      {"id", "TEXT", "the installation ID: the name of the database and of the server instance", true},
      {"credentials", "Windows, UserName, NavUserPassword or AccessControlService",
       "the credential type of the server instance (Windows when never given)", true},
      {"install-to", "FOLDER", "where the product's files go (the media's folder when never given)", true},
      {"db-default-folder", "yes or no",
       "databases go into SQL Server's default folders (yes when never given), else below install-to", true},
      {"shortcuts", "user or all", "the desktop the shortcuts go on (user when never given)", true},
      {"media", "FOLDER", "the installation media: a folder", true},
      {"iso", "FILE", "the installation media: an ISO image, mounted for the plan", true},
      {"database", "NAME", "the database a Databases tab step works on (the installation ID's when never given)", true},
      {"service", "NAME", "the Windows service a Services tab step works on", true},
      {"overwrite", "yes or no", "the answer when the database exists (no when not given)"},
      {"uninstall", "yes or no", "the answer when the media's release is installed (no when not given)"},
      {"delete", "yes", "the confirmation a step that deletes runs with, on its own line"},
      {"shorten", "yes, no or cancel",
       "the answer when the instance name is longer than 30 characters (cancel when not given)"},
      {"file", "FILE", "a file to restore (.bak, .mdf or .navdata); several for a split backup", false, true},
      {"licence", "FILE or media", "the licence file to import; media: the demo licence the media hold"},
      {"app", "FILE", "an extension package (.app) to publish and install; several for several", false, true},
      {"json", "yes or no", "the report as JSON (no when not given)"},
  };
  return parameters;
}

const std::vector<StepDefinition>& PlanSteps() {
  static const std::vector<StepDefinition> steps = {
      {StepKind::InstallFromDvd, "Install from DVD", "install", "the product's own setup, unattended, from the media",
       With(Form({"media", "iso"}), {"uninstall"}), {"media"}},
      {StepKind::InstallCronus, "Install Cronus database", "cronus", "the media's demo database as the installation ID",
       With(Form({"id", "install-to", "db-default-folder", "media", "iso"}), {"overwrite"}), {"media"}},
      {StepKind::RestoreDatabase, "Restore database", "restore", "backup files, a data file or product data as the "
       "installation ID", With(Form({"id", "install-to", "db-default-folder"}), {"file", "overwrite"}), {"file"}},
      {StepKind::InstallXp, "Install Extended Stored Procedures", "xp", "the media's extended stored procedures",
       Form({"media", "iso"}), {"media"}},
      {StepKind::CopyClassicClient, "Copy Classic Client", "classic", "the Classic client and its shortcuts",
       Form({"id", "install-to", "shortcuts", "media", "iso"}), {"media"}},
      {StepKind::CopyRtc, "Copy Role Tailored Client", "rtc", "the RoleTailored client, its settings and shortcuts",
       With(Form({"id", "credentials", "install-to", "shortcuts", "media", "iso"}), {"shorten"}), {"media"}},
      {StepKind::CopyMiddleTier, "Copy MiddleTier", "middletier",
       "a server instance named after the installation ID, from the media's server files",
       With(Form({"id", "credentials", "install-to", "shortcuts", "media", "iso"}), {"shorten"}), {"media"}},
      {StepKind::CopyWebClient, "Copy Web Client", "webclient", "the web client of the installation ID's instance in IIS",
       With(Form({"id", "credentials", "install-to", "shortcuts", "media", "iso"}), {"shorten"}), {"media"}},
      {StepKind::InstallLicense, "Install License", "licence", "a licence into the installation ID's instance",
       With(Form({"id", "media", "iso"}), {"licence"}), {"licence"}},
      {StepKind::InstallExtensions, "Install Extensions", "extensions",
       "extension packages onto the installation ID's instance", With(Form({"id"}), {"app"}), {"app"}},
      {StepKind::InstallVsCode, "Install Visual Studio Code", "vscode", "Visual Studio Code with the AL extension",
       {}, {}},
      {StepKind::StartService, "Start service", "start", "starts the service", Form({"service"}, false),
       {"service"}},
      {StepKind::StopService, "Stop service", "stop", "stops the service", Form({"service"}, false), {"service"}},
      {StepKind::DeinstallService, "Deinstall service", "deinstall",
       "the server instance of the service (the installation ID's when no service is given) with everything "
       "deployed for it",
       With(Form({"id", "service"}), {"delete"}), {"delete"}, true},
      {StepKind::ServicesToManual, "Set all NAV services to manual", "manual",
       "every server service of the product starts on demand", {}, {}},
      {StepKind::DeleteDatabase, "Delete Database", "delete-database",
       "the database with the server instances named after it", With(Form({"id", "database"}), {"delete"}), {"delete"},
       true},
      {StepKind::RecoverySimple, "Set recovery to simple, shrink logfile", "simple-recovery",
       "the database uses simple recovery, its log shrunk", Form({"id", "database"}), {}},
      {StepKind::AddWindowsUser, "Add Windows user", "add-user",
       "the current Windows user and the service account as users of the database", Form({"id", "database"}), {}},
      {StepKind::DeleteAllUsers, "Delete all users from database", "delete-users",
       "every user of the database", With(Form({"id", "database"}), {"delete"}), {"delete"}, true},
      {StepKind::Report, "report", "report", "what is on this machine; changes nothing", With(Form({}), {"json"}), {}},
  };
  return steps;
}

const PlanParameter* FindPlanParameter(const std::string& name) {
  for (const PlanParameter& p : PlanParameters())
    if (EqualsNoCase(p.name, name)) return &p;
  return nullptr;
}

const StepDefinition* FindPlanStep(const std::string& name) {
  const std::string wanted = Normal(name);
  for (const StepDefinition& s : PlanSteps())
    if (Normal(s.caption) == wanted || Normal(s.shortName) == wanted) return &s;
  return nullptr;
}

bool Takes(const StepDefinition& step, const std::string& parameter) {
  return std::any_of(step.takes.begin(), step.takes.end(),
                     [&](const std::string& name) { return EqualsNoCase(name, parameter); });
}

std::string StepsHelp() {
  std::string text = "Steps (the caption of the window's button, or the short name), with the parameters they take:\n";
  for (const StepDefinition& s : PlanSteps()) {
    text += "  " + s.caption + (s.shortName != s.caption ? " | " + s.shortName : "") + "\n      " + s.what + "\n";
    text += "      takes: " + (s.takes.empty() ? std::string("nothing") : Joined(s.takes, ", "));
    if (!s.needs.empty()) text += "; needs: " + Joined(s.needs, ", ");
    text += "\n";
  }
  text += "\nParameters (name=value, the value in double quotes where it holds blanks, \"\" for a quote in it):\n";
  for (const PlanParameter& p : PlanParameters())
    text += "  " + p.name + "=" + p.values + (p.holds ? "   (holds for the following steps)" : "") +
            (p.repeats ? "   (may be given several times)" : "") + "\n      " + p.meaning + "\n";
  return text;
}

}  // namespace ferrule
