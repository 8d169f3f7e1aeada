#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "fake/app_fixture.h"
#include "product/certificate.h"

namespace ferrule::testing {
namespace {

std::string Release(const OsVersion& w) {
  return std::to_string(w.major) + "." + std::to_string(w.minor) + "." + std::to_string(w.build);
}

// The New-SelfSignedCertificate statement of a script, and the names of the
// parameters it gives the cmdlet.
const std::regex kNewCertificate(R"rx(\$thumbprint = \(New-SelfSignedCertificate ([^;]*)\)\.thumbprint;)rx");

std::vector<std::string> NewCertificateParameters(const std::string& script) {
  std::smatch m;
  if (!std::regex_search(script, m, kNewCertificate)) return {};
  const std::string words = m[1].str();
  std::vector<std::string> names;
  static const std::regex parameter(R"((?:^| )-([A-Za-z]+))");
  for (std::sregex_iterator it(words.begin(), words.end(), parameter), end; it != end; ++it) names.push_back((*it)[1]);
  return names;
}

// Each release gets what its New-SelfSignedCertificate takes: Windows 8 and
// 8.1 (Server 2012 / 2012 R2) only -DnsName, -CertStoreLocation and
// -CloneCert; Windows 7 has no PKI cmdlets at all.
TEST(CertificateScript, EachReleaseGetsTheParametersItsCmdletTakes) {
  const std::vector<std::string> full = {"DnsName", "NotAfter", "certstorelocation", "subject", "KeyExportPolicy"};
  const std::vector<std::string> dnsNames = {"DnsName", "certstorelocation"};
  const struct {
    OsVersion windows;
    CertificateForm form;
    std::vector<std::string> parameters;
  } cases[] = {
      {{6, 1, 7601}, CertificateForm::kNone, {}},          // Windows 7 / Server 2008 R2
      {{6, 2, 9200}, CertificateForm::kDnsNames, dnsNames},  // Windows 8 / Server 2012
      {{6, 3, 9600}, CertificateForm::kDnsNames, dnsNames},  // Windows 8.1 / Server 2012 R2
      {{10, 0, 14393}, CertificateForm::kFull, full},      // Server 2016
      {{10, 0, 22631}, CertificateForm::kFull, full},      // Windows 11
      {{0, 0, 0}, CertificateForm::kFull, full},           // not known: the newest
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Release(c.windows));
    EXPECT_EQ(CertificateFormFor(c.windows), c.form);
    const std::string script = CertificateScript(c.windows);
    EXPECT_EQ(NewCertificateParameters(script), c.parameters);
    EXPECT_EQ(script.empty(), c.form == CertificateForm::kNone);
  }
}

// Only the statement that makes the certificate differs: the search for an
// existing one, the export and import with the password from the
// environment, and the key's access rule are the same on every release.
TEST(CertificateScript, TheFormsDifferOnlyInTheStatementThatMakesTheCertificate) {
  std::string older = CertificateScript({6, 3, 9600});
  std::string newer = CertificateScript({10, 0, 17763});
  ASSERT_NE(older, newer);
  older = std::regex_replace(older, kNewCertificate, "NEW;");
  newer = std::regex_replace(newer, kNewCertificate, "NEW;");
  EXPECT_EQ(older, newer);
  EXPECT_NE(older.find("Test-Certificate -cert $Certificate -Policy SSL -DNSName \"QuillmarkFerrule\""),
            std::string::npos);
  EXPECT_NE(older.find("-String \"$env:CERT_PFX_PASSWORD\""), std::string::npos);
}

class CertificateTest : public AppTest {
 protected:
  void SetUp() override {
    m.onProcess = [this](const ProcessCall&) {
      scripts.push_back(m.PsScriptText("C:\\Users\\user1\\Temp\\ferrule.ps1"));
      return ProcessBehaviour{true, "No certificate found. Will create a new one.\r\n<<Thumbprint>>:ABC123\r\n"};
    };
  }
  std::vector<std::string> scripts;
};

// The machine's own release decides, and the log says which form it got.
TEST_F(CertificateTest, TheMachinesReleaseDecidesTheFormAndTheLogSaysWhich) {
  m.windows = {6, 3, 9600};
  EXPECT_EQ(EnsureCertificate(app, "5820"), "ABC123");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0], CertificateScript({6, 3, 9600}) + "\r\n");
  const std::vector<std::string> log = m.LogMessages();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "Create certificate");
  EXPECT_EQ(log[1],
            "Certificate for Windows 6.3: New-SelfSignedCertificate takes only -DnsName and -CertStoreLocation before "
            "Windows 10 / Server 2016: a new certificate is valid for one year and named after the computer, and "
            "its key is exported as the cmdlet makes it (no -KeyExportPolicy)");

  m.logLines.clear();
  m.windows = {10, 0, 20348};
  EXPECT_EQ(EnsureCertificate(app, "5820"), "ABC123");
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[1], CertificateScript({10, 0, 20348}) + "\r\n");
  EXPECT_EQ(m.LogMessages().at(1), "Certificate for Windows 10.0: New-SelfSignedCertificate with -NotAfter (1000 "
                                   "years), -Subject and -KeyExportPolicy Exportable");
}

// Without the PKI cmdlets nothing is started, and the log says why there is no certificate.
TEST_F(CertificateTest, AReleaseWithoutPkiCmdletsStartsNothing) {
  m.windows = {6, 1, 7601};
  EXPECT_EQ(EnsureCertificate(app, "5820"), "");
  EXPECT_TRUE(m.calls.empty());
  EXPECT_EQ(m.LogMessages(),
            (std::vector<std::string>{"Create certificate",
                                      "No certificate on Windows 6.1: New-SelfSignedCertificate and Test-Certificate "
                                      "come with Windows 8 / Server 2012"}));
}

}  // namespace
}  // namespace ferrule::testing
