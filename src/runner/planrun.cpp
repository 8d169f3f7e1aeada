#include "runner/planrun.h"

#include <algorithm>
#include <optional>

#include "common/path.h"
#include "common/text.h"
#include "database/deletion.h"
#include "database/maintenance.h"
#include "database/restore.h"
#include "database/users.h"
#include "database/xprocs.h"
#include "deploy/clients.h"
#include "deploy/middletier.h"
#include "deploy/webclient.h"
#include "extensions/extensions.h"
#include "extensions/vscode.h"
#include "media/cleanup.h"
#include "media/selection.h"
#include "media/setup.h"
#include "product/instances.h"
#include "product/location.h"
#include "report/report.h"
#include "services/inventory.h"
#include "services/removal.h"
#include "sql/catalogue.h"
#include "sql/discovery.h"
#include "sysaccess/result.h"

namespace ferrule {

namespace {

std::string Value(const std::map<std::string, std::string>& values, const std::string& name) {
  const auto it = values.find(name);
  return it == values.end() ? "" : it->second;
}

std::string Own(const PlanStep& step, const std::string& name) {
  const auto it = step.own.find(name);
  return it == step.own.end() || it->second.empty() ? "" : it->second.front();
}

// An answer the plan gives; none given is asked, and the run's dialogs give
// the safe answer then.
Answer AnswerOf(const PlanStep& step, const std::string& name) {
  const std::string given = Own(step, name);
  if (EqualsNoCase(given, "yes")) return Answer::Yes;
  if (EqualsNoCase(given, "no")) return Answer::No;
  if (EqualsNoCase(given, "cancel")) return Answer::Cancel;
  return Answer::Ask;
}

// The server a plan means when it names none: this computer's instance of
// the greatest version, as sqlcmd's -S names it ("" when none runs).
std::string DefaultSqlServer(Host& host) {
  const SqlDiscovery found = DiscoverSqlServers(host, SqlTarget{});
  return found.instances.empty()
             ? ""
             : LocalServerName(host.p.sys.GetEnv("computername"), found.highest.name, found.defaultInstance);
}

// What one run of a plan knows between its steps: the media read, the image
// mounted, the copies made, the SQL Server found, the password given.
class PlanState {
 public:
  PlanState(Host& host, Console& console, const Settings& settings, std::string startId)
      : host_(host), console_(console), settings_(settings), startId_(std::move(startId)) {}
  // The plan's clean-up (the image dismounted, the copies deleted) runs also
  // after Ctrl+C held the cut step's changes.
  ~PlanState() {
    host_.run.startsHeld = false;
    CleanUpAfterRun(host_, copies_, mounted_);
  }
  PlanState(const PlanState&) = delete;
  PlanState& operator=(const PlanState&) = delete;

  // The request of a step: its form's values, what the run knows, its answers.
  Request RequestFor(const PlanStep& step) {
    Request r;
    const auto& form = step.form;
    const std::string server = Value(form, "sql").empty() ? DefaultServer() : Value(form, "sql");
    r.sql.server = server;
    r.sqlServerName = server;
    r.sql.sqlAuthentication = EqualsNoCase(Value(form, "auth"), "sql");
    if (r.sql.sqlAuthentication) {
      r.sql.login = Value(form, "login");
      r.sql.password = Password(Value(form, "password-env"), r.sql.login);
    }
    r.installationId = Value(form, "id").empty() ? defaultId_.empty() ? startId_ : defaultId_ : Value(form, "id");
    r.credentialType = Value(form, "credentials").empty() ? "Windows" : Value(form, "credentials");
    r.installFolder = !Value(form, "install-to").empty() ? Value(form, "install-to")
                      : !media_.installFolder.empty()   ? media_.installFolder
                                                         : DefaultInstallFolder(host_.p.sys.GetEnv("ProgramFiles"),
                                                                                host_.p.sys.GetEnv("ProgramFiles(X86)"));
    r.databaseInDefaultFolder = !EqualsNoCase(Value(form, "db-default-folder"), "no");
    r.shortcutsForAllUsers = EqualsNoCase(Value(form, "shortcuts"), "all");
    r.shortcutFolder = InstanceShortcutFolder(host_, r.shortcutsForAllUsers, r.installationId, r.credentialType);
    r.database = Value(form, "database").empty() ? r.installationId : Value(form, "database");
    r.nativeProgramFiles =
        NativeProgramFiles(host_.p.sys.GetEnv("programfiles"), host_.p.sys.GetEnv("programfiles(x86)"));
    r.media = media_;
    r.settings = settings_;
    r.copiedFiles = copies_;
    r.answers.overwriteDatabase = AnswerOf(step, "overwrite");
    r.answers.uninstallInstalled = AnswerOf(step, "uninstall");
    r.answers.deleteConfirmed = AnswerOf(step, "delete");
    r.answers.shortenInstanceName = AnswerOf(step, "shorten");
    if (step.own.count("file")) r.answers.restoreFiles = step.own.at("file");
    // "media": the demo licence the media hold, as the licence dialog proposes it.
    if (step.own.count("licence"))
      r.answers.licenceFile = EqualsNoCase(Own(step, "licence"), "media") ? MediaLicenceFile(host_, media_)
                                                                          : Own(step, "licence");
    if (step.own.count("app")) r.answers.appFiles = step.own.at("app");
    return r;
  }

  // Media given in the step are read as the window reads media chosen.
  void ReadMedia(const PlanStep& step) {
    if (!step.mediaGiven) return;
    const Request before = RequestFor(step);
    if (!Value(step.form, "media").empty()) {
      media_ = UseMediaFolder(host_, before, Value(step.form, "media"));
    } else {
      const ImageMedia image = UseIsoImage(host_, before, Value(step.form, "iso"), mounted_);
      media_ = image.media;
      mounted_ = image.mountedPath;
    }
    // The installation ID follows the media's version while the plan names none.
    if (!media_.source.empty()) defaultId_ = ReplaceAll(media_.productText, ".", "_") + "_" + startId_;
  }

  void KeepCopies(const std::vector<std::string>& copies) { copies_ = copies; }

  // The report logs in to every SQL Server instance as the step says: with
  // the plan's SQL login, or as the Windows user.
  ReportOptions ReportOptionsFor(const PlanStep& step) {
    ReportOptions options;
    options.sqlAuthentication = EqualsNoCase(Value(step.form, "auth"), "sql");
    if (options.sqlAuthentication) {
      options.login = Value(step.form, "login");
      options.password = Password(Value(step.form, "password-env"), options.login);
    }
    return options;
  }

 private:
  std::string DefaultServer() {
    if (!defaultServer_) defaultServer_ = DefaultSqlServer(host_);
    return *defaultServer_;
  }

  // From the variable the step names, else asked once for each login on the
  // console; never logged.
  std::string Password(const std::string& variable, const std::string& login) {
    const std::string key = variable + "|" + login;
    auto known = passwords_.find(key);
    if (known == passwords_.end()) {
      std::string password = variable.empty() ? "" : host_.p.sys.GetEnv(variable);
      if (password.empty() && console_.Interactive())
        password = console_.ReadSecret("Password of the SQL login " + login + ": ").value_or("");
      known = passwords_.emplace(key, password).first;
    }
    return known->second;
  }

  Host& host_;
  Console& console_;
  const Settings& settings_;
  std::string startId_;
  std::string defaultId_;
  Media media_;
  std::string mounted_;
  std::vector<std::string> copies_;
  std::optional<std::string> defaultServer_;
  std::map<std::string, std::string> passwords_;  // by variable and login
};

std::optional<ServiceRow> ServiceRowOf(Host& host, const std::string& name) {
  for (const ServiceRow& row : ReadServiceRows(host).value_or(std::vector<ServiceRow>{}))
    if (EqualsNoCase(row.serviceName, name)) return row;
  return std::nullopt;
}

// Starts or stops the service unless it is in that state already.
CheckResult ServiceTo(Host& host, const std::string& name, bool running) {
  const std::optional<ServiceRow> row = ServiceRowOf(host, name);
  if (!row) return Failed("service " + name + " is not there");
  if ((row->state == "running") == running) return Done("service " + name + " is " + row->state + " already");
  return StartStopService(host, *row);
}

// A deleting step whose service is gone finds its effect in place, once the
// service manager has been read whole; a disabled service, which the lists
// leave out, is still there.
CheckResult ServiceGone(Host& host, const std::string& name) {
  const auto services = host.p.svc.EnumerateServices();
  if (!services || services->empty()) return NotChecked("the service manager could not be read");
  for (const ServiceStatusEntry& service : *services)
    if (EqualsNoCase(service.name, name))
      return Failed("service " + name + " is there but not listed (disabled?), nothing was removed");
  return Done("service " + name + " is not there (gone already), nothing was removed");
}

// No instance was found for the installation ID: done, unless a server
// service of the product carries the ID's instance name and was merely not
// found under it (a shortened name, another credential type).
CheckResult InstanceOfIdGone(Host& host, const std::string& installationId) {
  // Disabled instances too: the lists leave them out, but they are there.
  const std::optional<std::vector<ServiceRow>> rows = ReadProductServerRows(host);
  if (!rows) return NotChecked("the service manager could not be read");
  std::vector<std::string> like;
  for (const ServiceRow& row : *rows)
    for (const std::string& name : InstanceNamesOfId(installationId))
      if (IsProductServer(row) && EqualsNoCase(InstanceNameOf(row.serviceName), name)) like.push_back(row.serviceName);
  if (!like.empty())
    return Failed("no server instance is found for installation ID " + installationId + ", but " + Joined(like, ", ") +
                  " may be its: name the one to remove with service=");
  return Done("no server instance of installation ID " + installationId + " is there (gone already), nothing was removed");
}

// Reads the machine and writes the report to standard output; a part that
// could not be read leaves the step Not checked, never Failed.
CheckResult ReportMachine(Host& host, Console& console, const PlanStep& step, PlanState& state) {
  const MachineReport report = ReadMachineReport(host, state.ReportOptionsFor(step));
  console.Out(EqualsNoCase(Own(step, "json"), "yes") ? ReportJson(report) : ReportText(report));
  const std::string findings = std::to_string(report.findings.size()) + " findings";
  if (!report.unreadable.empty())
    return NotChecked("the report holds parts that could not be read (" + Joined(report.unreadable, "; ") + "); " +
                      findings);
  return Done("the report was read whole; " + findings);
}

// The step's command: the window's own, on the step's request.
CheckResult RunStepCommand(Host& host, Console& console, const PlanStep& step, PlanState& state) {
  // The report reads every SQL Server instance itself, one sqlcmd each: it
  // needs no search for the one a request would name.
  if (step.definition->kind == StepKind::Report) return ReportMachine(host, console, step, state);
  const Request r = state.RequestFor(step);
  switch (step.definition->kind) {
    case StepKind::InstallFromDvd: return InstallFromDvd(host, r).result;
    case StepKind::InstallCronus: {
      const DatabaseRestored done = InstallCronusDatabase(host, r);
      state.KeepCopies(done.copies);
      return done.result;
    }
    case StepKind::RestoreDatabase: {
      const DatabaseRestored done = RestoreDatabaseFromFiles(host, r);
      state.KeepCopies(done.copies);
      return done.result;
    }
    case StepKind::InstallXp: return InstallExtendedStoredProcedures(host, r);
    case StepKind::CopyClassicClient: return CopyClassicClient(host, r);
    case StepKind::CopyRtc: return CopyRoleTailoredClient(host, r);
    case StepKind::CopyMiddleTier: return CopyMiddleTier(host, r).result;
    case StepKind::CopyWebClient: return CopyWebClient(host, r);
    case StepKind::InstallLicense: return InstallLicense(host, r);
    case StepKind::InstallExtensions: return InstallExtensions(host, r);
    case StepKind::InstallVsCode: return InstallVsCode(host, r);
    case StepKind::StartService: return ServiceTo(host, Value(step.form, "service"), true);
    case StepKind::StopService: return ServiceTo(host, Value(step.form, "service"), false);
    case StepKind::DeinstallService: {
      // Without a service named: the server instance of the installation ID's database.
      const std::string named = Value(step.form, "service");
      const std::string service =
          named.empty() ? ServerServiceName(LocateServerInstance(host, r.sql, r.installationId).name) : named;
      const std::optional<ServiceRow> row = ServiceRowOf(host, service);
      if (!row) return named.empty() ? InstanceOfIdGone(host, r.installationId) : ServiceGone(host, named);
      // As in the window: only a server service of the product is deinstalled.
      if (!IsProductServer(*row)) return Failed("service " + service + " is no server service of the product, nothing was removed");
      return DeinstallService(host, r.sql, *row, r.answers.deleteConfirmed).result;
    }
    case StepKind::ServicesToManual: return SetServicesToManual(host);
    case StepKind::DeleteDatabase: return DeleteDatabase(host, r).result;
    case StepKind::RecoverySimple: return SetRecoveryToSimple(host, r);
    case StepKind::AddWindowsUser: return AddWindowsUserToDatabase(host, r);
    case StepKind::DeleteAllUsers: return DeleteAllUsersOfDatabase(host, r);
    case StepKind::Report: return ReportMachine(host, console, step, state);
  }
  return Failed("the step is unknown");
}

// What cut the plan short: Ctrl+C, or the console's window being closed
// (after which Windows ends the process within seconds).
std::string CutBy(Console& console) { return console.Closing() ? "closing the console" : "Ctrl+C"; }

const char* VerdictOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Done: return "Done";
    case Outcome::Failed: return "Failed";
    case Outcome::NotChecked: break;
  }
  return "Not checked";
}

}  // namespace

std::vector<std::string> CheckMachineForPlan(Host& host, Console& console, const Plan& plan) {
  std::vector<std::string> problems;
  std::vector<std::string> asked;
  std::optional<std::string> defaultServer;  // looked for once, by the first step that needs it
  std::vector<std::string> made;              // the services the plan's own steps make, by then
  for (const PlanStep& step : plan.steps) {
    auto problem = [&](const std::string& what) {
      problems.push_back(plan.file + ":" + std::to_string(step.line) + ": " + step.definition->caption + ": " + what);
    };
    const auto& form = step.form;
    if (Takes(*step.definition, "sql")) {
      SqlTarget target;
      target.server = Value(form, "sql");
      if (target.server.empty()) {
        if (!defaultServer) defaultServer = DefaultSqlServer(host);
        target.server = *defaultServer;
      }
      target.sqlAuthentication = EqualsNoCase(Value(form, "auth"), "sql");
      target.login = Value(form, "login");
      if (target.sqlAuthentication) {
        const std::string variable = Value(form, "password-env");
        target.password = variable.empty() ? "" : host.p.sys.GetEnv(variable);
        if (target.password.empty() && !console.Interactive())
          problem(variable.empty() ? "auth=sql needs password-env=VARIABLE when nobody types at the console"
                                   : "the environment variable " + variable + " holds no password");
      }
      // A login without its password cannot be tried: the run asks for it.
      const bool canLogIn = !target.sqlAuthentication || !target.password.empty();
      const std::string key = target.server + "|" + target.login;
      if (canLogIn && std::find(asked.begin(), asked.end(), key) == asked.end()) {
        asked.push_back(key);
        if (const std::string missing = SqlServerProblem(host, target); !missing.empty()) problem(missing);
      }
    }
    if (step.mediaGiven) {
      const std::string media = Value(form, "media"), iso = Value(form, "iso");
      if (!media.empty() && !host.p.fs.FolderExists(WithoutTrailingBackslashes(media)))
        problem("the media folder " + media + " is not there");
      else if (!media.empty() && step.definition->kind == StepKind::InstallFromDvd &&
               !host.p.fs.FileExists(JoinPath(media, "setup.exe")))
        problem("the media folder " + media + " holds no setup.exe: no product to install");
      if (!iso.empty() && !host.p.fs.FileExists(iso)) problem("the image " + iso + " is not there");
    }
    for (const char* files : {"file", "licence", "app"})
      if (step.own.count(files))
        for (const std::string& file : step.own.at(files))
          if (!EqualsNoCase(file, "media") && !host.p.fs.FileExists(file)) problem("the file " + file + " is not there");
    // A service a deleting step names may be gone already: the run finds its
    // effect in place; one an earlier step makes is there by then.
    const std::string service = Value(form, "service");
    const bool madeBefore = std::any_of(made.begin(), made.end(), [&](const std::string& name) {
      return EqualsNoCase(name, service) || EqualsNoCase(ServerServiceName(name), service);
    });
    if (Takes(*step.definition, "service") && !step.definition->removes && !service.empty() && !madeBefore &&
        !ServiceRowOf(host, service))
      problem("the service " + service + " is not there");
    if (step.definition->kind == StepKind::CopyMiddleTier && !Value(form, "id").empty()) {
      const std::string whole = SanitizeInstanceName(Value(form, "id")) + CredentialSuffix(Value(form, "credentials"));
      const std::string suffix = CredentialSuffix(Value(form, "credentials"));
      made.push_back(whole);
      if (whole.size() > 30) made.push_back(whole.substr(0, 30 - suffix.size()) + suffix);
    }
  }
  return problems;
}

int RunPlan(Host& host, Console& console, const Plan& plan, const Settings& settings, const std::string& startId,
            const PlanOptions& options, std::vector<StepVerdict>& verdicts) {
  PlanState state(host, console, settings, startId);
  int exit = kPlanDone;
  bool stopped = false;
  bool unchecked = false;  // a step's effect could not be read from the machine
  for (const PlanStep& step : plan.steps) {
    StepVerdict verdict{step.line, step.definition->caption, "not run"};
    // A Ctrl+C between two steps ends the plan before the next one.
    if (!stopped && host.p.waits.TakeEndRequest()) {
      LogLine(host, "Cut by " + CutBy(console) + " before step " + step.definition->caption + " (line " +
                        std::to_string(step.line) + ")");
      exit = kPlanCut;
      stopped = true;
    }
    if (stopped) {
      verdicts.push_back(verdict);
      continue;
    }
    LogLine(host, "Step " + step.definition->caption + " (" + plan.file + " line " + std::to_string(step.line) + ")");
    BeginCommand(host);
    // Ctrl+C is the answer: the running program is ended without a question.
    host.run.endAnswer = Answer::Yes;
    SetStatus(host, kStatusActivity, step.definition->caption);
    state.ReadMedia(step);
    const CheckResult result = EndedResult(host, RunStepCommand(host, console, step, state));
    LogResult(host, result);
    verdict.verdict = VerdictOf(result.outcome);
    if (!host.run.endedProgram.empty()) {
      LogLine(host, "Cut by " + CutBy(console) + ": step " + step.definition->caption + " (line " +
                        std::to_string(step.line) + ")");
      verdict.verdict = "cut";
      exit = kPlanCut;
      stopped = true;
    } else if (host.run.endDeclined) {
      // The program asked about (the product's setup) ran to its end; the
      // plan ends after its step all the same.
      LogLine(host, "Cut by " + CutBy(console) + " after step " + step.definition->caption + " (line " +
                        std::to_string(step.line) + "): its program was not ended, the step ran to its end");
      exit = kPlanCut;
      stopped = true;
    } else if (result.outcome == Outcome::Failed) {
      if (exit == kPlanDone) exit = kPlanFailed;
      stopped = !options.keepGoing;
    } else if (result.outcome == Outcome::NotChecked) {
      unchecked = true;
    }
    verdicts.push_back(verdict);
  }
  // A close that came once the last step had run cut nothing, but the log
  // kept says why the run's console went.
  if (!stopped && console.Closing()) LogLine(host, "The console was closed after the last step");
  return exit == kPlanDone && unchecked ? kPlanNotChecked : exit;
}

std::string VerdictLines(const std::string& file, const std::vector<StepVerdict>& verdicts) {
  std::size_t width = 0;
  for (const StepVerdict& v : verdicts) width = std::max(width, v.caption.size());
  std::string text = "Plan " + file + ":\n";
  for (const StepVerdict& v : verdicts) {
    std::string line = "  line " + std::to_string(v.line);
    line += std::string(line.size() < 12 ? 12 - line.size() : 1, ' ') + v.caption;
    line += std::string(width + 2 - v.caption.size(), ' ') + v.verdict;
    text += line + "\n";
  }
  return text;
}

}  // namespace ferrule
