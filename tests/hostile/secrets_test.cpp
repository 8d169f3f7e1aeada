// The SQL password and the PFX export password reach child processes only
// in their environment: no command line, file, log line or window text may
// hold them, whatever command runs.
#include <gtest/gtest.h>

#include "common/text.h"
#include "hostile/recorder.h"
#include "shell/layout.h"

namespace ferrule::testing {
namespace {

const std::string kSqlSecret = "Pw-7391-Secret";
const std::string kPfxSecret = "Pfx-5820-Secret";

void ExpectNoSecretIn(const std::string& where, const std::string& text) {
  EXPECT_EQ(text.find(kSqlSecret), std::string::npos) << "SQL password in " << where << ":\n" << text;
  EXPECT_EQ(text.find(kPfxSecret), std::string::npos) << "PFX password in " << where << ":\n" << text;
}

void Audit(Session& s) {
  for (const ProcessCall& call : s.m.calls) {
    ExpectNoSecretIn("a command line", call.file + " " + call.parameters + call.commandLine);
    for (const auto& [name, value] : call.extra)
      if (value.find(kSqlSecret) != std::string::npos || value.find(kPfxSecret) != std::string::npos)
        EXPECT_TRUE(name == "SQLCMDPASSWORD" || name == "NAVDATA_SQL_PASSWORD" || name == "CERT_PFX_PASSWORD")
            << "secret in the environment variable " << name;
  }
  for (const auto& [path, bytes] : s.m.writes) ExpectNoSecretIn("the file " + path, bytes);
  ExpectNoSecretIn("the activity log", s.m.logText);
  for (const auto& [id, control] : s.m.controls) {
    if (id == kSqlPassword) continue;  // the password field itself, masked
    ExpectNoSecretIn("control " + std::to_string(id), control.text + control.tooltip);
    for (const std::string& item : control.items) ExpectNoSecretIn("control " + std::to_string(id), item);
    for (const auto& row : control.rows)
      for (const std::string& cell : row) ExpectNoSecretIn("control " + std::to_string(id), cell);
  }
  for (const ShownMessage& box : s.m.messages) ExpectNoSecretIn("a message box", box.caption + box.text);
  for (int field : {0, 1})
    for (const std::string& text : s.m.statusHistory[field]) ExpectNoSecretIn("the status bar", text);
}

class SecretsAudit : public ::testing::TestWithParam<MsgAnswer> {};

TEST_P(SecretsAudit, NoCommandShowsOrWritesAPassword) {
  Session s;
  s.app.settings.pfxExportPassword = kPfxSecret;
  s.Start();
  s.m.SetChecked(kWindowsAuth, false);
  s.m.SetChecked(kSqlAuth, true);
  s.m.SetText(kSqlLogin, "sa");
  s.m.SetText(kSqlPassword, kSqlSecret);
  s.Click(kSqlAuth);
  s.SelectDatabase("Demo");
  for (int round = 0; round < 64; ++round) s.m.messageAnswers.push_back(GetParam());
  for (int id = 1; id <= kLastControl; ++id) {
    if (id == kQuit || id == kReconnect || id == kSqlPassword) continue;
    s.m.fileAnswers.push_back({"C:\\Backups\\Demo.bak"});
    s.m.folderAnswers.push_back("C:\\Media\\");
    s.m.promptAnswers.push_back("Demo");
    s.Click(id);
  }
  Audit(s);
  WriteComposed(std::string("secrets audit ") + (GetParam() == MsgAnswer::Yes ? "yes" : "no"), "plain", "",
                s.artifacts);
}

INSTANTIATE_TEST_SUITE_P(Answers, SecretsAudit, ::testing::Values(MsgAnswer::Yes, MsgAnswer::No));

}  // namespace
}  // namespace ferrule::testing
