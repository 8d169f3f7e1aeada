#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/templates.h"

namespace ferrule::testing {
namespace {

// ---------------------------------------------------------------------------
// Which template a release gets, and how large it is.

struct Release {
  int major;
  int sub;
  const char* name;  // "" when the release has no template
  std::size_t size;
};

const Release kReleases[] = {
    {6, 0, "6", 2905},     {6, 3, "6", 2905},     {7, 0, "7.0", 2544},   {7, 1, "7.1", 2772},
    {7, 2, "7.1", 2772},   {8, 0, "8", 2918},     {8, 1, "8", 2918},     {9, 0, "9", 2936},
    {10, 0, "10", 3006},   {11, 0, "11", 3265},   {13, 0, "13", 3298},   {14, 0, "14", 3274},
    {14, 2, "14", 3274},   {15, 0, "15", 2818},   {16, 0, "16", 2736},   {17, 0, "17", 2858},
    {18, 0, "18", 2613},   {19, 0, "19", 2545},   {20, 0, "20", 2545},   {21, 0, "21", 2472},
    {22, 0, "22", 2472},   {23, 0, "23", 2472},   {23, 5, "23", 2472},   {0, 0, "", 0},
    {5, 0, "", 0},         {12, 0, "", 0},        {12, 1, "", 0},        {24, 0, "", 0},
    {25, 0, "", 0},        {-1, 0, "", 0},
};

TEST(SetupTemplate, EachReleaseGetsItsTemplateOfTheKnownSize) {
  for (const Release& r : kReleases) {
    SCOPED_TRACE(std::to_string(r.major) + "." + std::to_string(r.sub));
    EXPECT_EQ(SetupTemplateName(r.major, r.sub), r.name);
    EXPECT_EQ(SetupTemplate(r.major, r.sub).size(), r.size);
  }
}

TEST(SetupTemplate, SubversionsOfOneMajorShareTheBytesExceptSevenZero) {
  EXPECT_EQ(SetupTemplate(6, 0).data(), SetupTemplate(6, 7).data());
  EXPECT_EQ(SetupTemplate(21, 0).data(), SetupTemplate(21, 9).data());
  EXPECT_NE(SetupTemplate(7, 0), SetupTemplate(7, 1));
  EXPECT_EQ(SetupTemplate(7, 1).data(), SetupTemplate(7, 5).data());
}

// ---------------------------------------------------------------------------
// What every template holds, written down as data.

const std::vector<std::string> kTemplateOrder = {"6",  "7.0", "7.1", "8",  "9",  "10", "11", "13", "14",
                                                 "15", "16",  "17",  "18", "19", "20", "21", "22", "23"};

struct Tpl {
  std::string name;
  int major;
  int sub;
  int n;  // release number: 70, 71, otherwise major * 10
};

Tpl Describe(const std::string& name) {
  const int major = std::stoi(name);
  const int sub = name == "7.1" ? 1 : 0;
  const int n = name == "7.0" ? 70 : name == "7.1" ? 71 : major * 10;
  return {name, major, sub, n};
}

std::size_t Rank(const std::string& name) {
  return static_cast<std::size_t>(std::find(kTemplateOrder.begin(), kTemplateOrder.end(), name) - kTemplateOrder.begin());
}

bool InRange(const Tpl& t, const std::string& from, const std::string& to) {
  return Rank(from) <= Rank(t.name) && Rank(t.name) <= Rank(to);
}

using Components = std::vector<std::pair<std::string, bool>>;  // id, installed (Local)
constexpr bool L = true;
constexpr bool X = false;  // Absent

Components ComponentsOf(const Tpl& t) {
  if (t.name == "6") {
    return {{"Documentation", L},
            {"OutlookAddIn", X},
            {"CFrontSDK", L},
            {"SDK_CommunicationComponents", L},
            {"SDK_CC_Runtime", L},
            {"SDK_CC_Source", L},
            {"SDK_CFRONT", L},
            {"SDK_CFRONT_Net", L},
            {"ClassicODBC", X},
            {"ClassicDatabaseServer", X},
            {"ClassicApplicationServer", X},
            {"NAS_OutlookIntegration", X},
            {"NAS_EmployeePortal", X},
            {"CommerceGatewayServer", X},
            {"CommerceGatewayBroker", X},
            {"AutomatedDataCaptureSystem", X},
            {"ClassicClient", L},
            {"CSIDE_EmployeePortal", X},
            {"CSIDE_BusinessNotificationManager", X},
            {"CSIDE_CommerceIntegration", X},
            {"CSIDE_OutlookIntegration", X},
            {"CSIDE_BackupOfDemoDatabase", L},
            {"CSIDE_DemoDatabase", L},
            {"CSIDE_HelpFiles", L},
            {"SQLServerDatabase", L},
            {"SQLDemoDatabase", L},
            {"ServiceTier", L},
            {"STOutlookIntegration", X},
            {"RoleTailoredClient", L},
            {"VCPP2008PreRequisite", L},
            {"MSXML6PreRequisite", L},
            {"VisualJPreRequisite", L},
            {"SQLServerPreRequisite", L},
            {"ReportViewerPreRequisite", L},
            {"MsChartPreRequisite", L},
            {"DotNet35PreRequisite", L}};
  }
  if (t.name == "7.0") {
    return {{"ClickOnceInstallerTools", L}, {"WebClient", L},     {"AutomatedDataCaptureSystem", X},
            {"OutlookAddIn", X},            {"SPCServer", X},     {"SQLServerDatabase", L},
            {"SQLDemoDatabase", L},         {"ServiceTier", L},   {"Pagetest", L},
            {"STOutlookIntegration", X},    {"Documentation", L}, {"ServerManager", L},
            {"RoleTailoredClient", L},      {"ExcelAddin", X},    {"ClassicClient", L}};
  }
  if (t.major >= 7 && t.major <= 11) {
    Components c = {{"ClickOnceInstallerTools", L}, {"NavHelpServer", t.major == 8}, {"WebClient", L},
                    {"AutomatedDataCaptureSystem", X}, {"OutlookAddIn", X},         {"SQLServerDatabase", L},
                    {"SQLDemoDatabase", L},            {"ServiceTier", L},          {"Pagetest", L},
                    {"STOutlookIntegration", X},       {"ServerManager", L}};
    if (t.major == 11) c.push_back({"DevelopmentEnvironment", L});
    c.insert(c.end(), {{"RoleTailoredClient", L}, {"ExcelAddin", X}, {"ClassicClient", L}});
    return c;
  }
  if (t.major == 13 || t.major == 14) {
    return {{"RoleTailoredClient", L},         {"ExcelAddin", X},        {"ClassicClient", L},
            {"ClickOnceInstallerTools", L},    {"NavHelpServer", X},     {"WebClient", L},
            {"AutomatedDataCaptureSystem", X}, {"OutlookAddIn", X},      {"SQLServerDatabase", L},
            {"SQLDemoDatabase", L},            {"ServiceTier", L},       {"Pagetest", L},
            {"STOutlookIntegration", X},       {"ServerManager", L},     {"DevelopmentEnvironment", L}};
  }
  if (t.major == 15) {
    return {{"NavHelpServer", L},     {"WebClient", L},       {"AutomatedDataCaptureSystem", X},
            {"OutlookAddIn", X},      {"SQLServerDatabase", L}, {"SQLDemoDatabase", L},
            {"ServiceTier", L},       {"Pagetest", L},        {"ServerManager", L},
            {"DevelopmentEnvironment", L}};
  }
  if (t.major == 16 || t.major == 17) {
    return {{"NavHelpServer", X},     {"WebClient", L},       {"OutlookAddIn", X},
            {"SQLServerDatabase", L}, {"SQLDemoDatabase", L}, {"ServiceTier", L},
            {"Pagetest", L},          {"ServerManager", L},   {"DevelopmentEnvironment", L}};
  }
  if (t.major == 18) {
    return {{"WebClient", L},   {"OutlookAddIn", X}, {"SQLServerDatabase", L}, {"SQLDemoDatabase", L},
            {"ServiceTier", L}, {"Pagetest", L},     {"ServerManager", L},     {"DevelopmentEnvironment", L}};
  }
  if (t.major == 19 || t.major == 20) {
    return {{"WebClient", L}, {"SQLServerDatabase", L}, {"SQLDemoDatabase", L}, {"ServiceTier", L},
            {"Pagetest", L},  {"ServerManager", L},     {"DevelopmentEnvironment", L}};
  }
  return {{"WebClient", L},   {"SQLServerDatabase", L}, {"SQLDemoDatabase", L},
          {"ServiceTier", L}, {"Pagetest", L},          {"DevelopmentEnvironment", L}};
}

// A parameter value; nullopt is the hidden password line, kComputerName any fixed computer name.
using Value = std::optional<std::string>;
const std::string kComputerName = "\x01computer name";

using Params = std::vector<std::pair<std::string, Value>>;

const Params kParams6 = {{"ServerIp", "127.0.0.1"},
                         {"TCPPort", "11322"},
                         {"ClassicDbServiceName", "[WIX_ComputerName]"},
                         {"ClassicDbNetworkType", "tcps"},
                         {"ClassicDbCacheSize", "10000"},
                         {"ClassicDbempCache", "1"},
                         {"NasServiceName", "[WIX_ComputerName]-CLASSIC"},
                         {"NasServiceNameSql", "[WIX_ComputerName]-SQL"},
                         {"NavServiceServerName", "localhost"},
                         {"NavServiceServerPort", "7046"},
                         {"WebServiceServerPort", "7047"},
                         {"SQLServer", "[WIX_ComputerName]"},
                         {"SQLInstanceName", ""},
                         {"SQLDatabaseName", "Demo Database NAV (6-0)"},
                         {"SQLReplaceDb", "FAILINSTALLATION"}};

struct ParamRow {
  std::string id;
  std::string from;
  std::string to;
  std::function<Value(const Tpl&)> value;
};

std::function<Value(const Tpl&)> Is(std::string v) {
  return [v](const Tpl&) -> Value { return v; };
}

std::string InstallFolder(const Tpl& t, const std::string& programFiles) {
  return programFiles + (t.major <= 11 ? "Microsoft Dynamics NAV\\" : "Microsoft Dynamics 365 Business Central\\") +
         std::to_string(t.n);
}

const std::vector<ParamRow> kParamRows = {
    {"TargetPath", "7.0", "23", [](const Tpl& t) -> Value { return InstallFolder(t, "C:\\Program Files (x86)\\"); }},
    {"TargetPathX64", "7.0", "23", [](const Tpl& t) -> Value { return InstallFolder(t, "C:\\Program Files\\"); }},
    {"NavServiceSQMOption", "7.0", "8", Is("false")},
    {"NavServiceServerName", "7.0", "23", Is("localhost")},
    {"NavServiceInstanceName", "7.0", "23",
     [](const Tpl& t) -> Value { return (t.major <= 11 ? "DynamicsNAV" : "BC") + std::to_string(t.n); }},
    {"NavServiceAccount", "7.0", "23", Is("NT AUTHORITY\\NETWORK SERVICE")},
    {"NavServiceAccountPassword", "7.0", "23", [](const Tpl&) -> Value { return std::nullopt; }},
    {"ServiceCertificateThumbprint", "11", "23", Is("")},
    {"ManagementServiceServerPort", "7.1", "23", Is("7045")},
    {"ManagementServiceFirewallOption", "10", "23", [](const Tpl& t) -> Value { return t.major <= 14 ? "false" : "true"; }},
    {"NavServiceClientServicesPort", "7.0", "23", [](const Tpl& t) -> Value { return t.major <= 20 ? "7046" : "7085"; }},
    {"WebServiceServerPort", "7.0", "23", Is("7047")},
    {"WebServiceServerEnabled", "8", "23", [](const Tpl& t) -> Value { return t.major == 19 ? "false" : "true"; }},
    {"DataServiceServerPort", "7.0", "23", Is("7048")},
    {"DataServiceServerEnabled", "8", "23", Is("true")},
    {"DeveloperServiceServerPort", "11", "23", Is("7049")},
    {"DeveloperServiceServerEnabled", "11", "23", Is("true")},
    {"SnapshotDebuggerServiceServerPort", "17", "23", Is("7083")},
    {"SnapshotDebuggerEnabled", "17", "23", Is("true")},
    {"NavFirewallOption", "7.0", "23",
     [](const Tpl& t) -> Value { return t.major <= 14 || t.major == 16 ? "false" : "true"; }},
    {"CredentialTypeOption", "7.0", "23", Is("Windows")},
    {"DnsIdentity", "7.0", "23", Is("")},
    {"ACSUri", "7.0", "14", Is("")},
    {"SQLServer", "7.0", "23",
     [](const Tpl& t) -> Value { return t.major == 16 || t.major >= 20 ? "localhost" : kComputerName; }},
    {"SQLInstanceName", "7.0", "23", Is("")},
    {"SQLDatabaseName", "7.0", "23",
     [](const Tpl& t) -> Value {
       if (t.name == "7.0") return "Demo Database NAV (7-0)";
       if (t.name == "7.1") return "Demo Database NAV (7-1)";
       return (t.major <= 13 ? "Demo Database NAV (" : "Demo Database BC (") + std::to_string(t.major) + "-0)";
     }},
    {"SQLReplaceDb", "7.0", "23",
     [](const Tpl& t) -> Value { return t.major <= 16 || t.major == 20 ? "FAILINSTALLATION" : "DROPDATABASE"; }},
    {"SQLAddLicense", "8", "23", Is("true")},
    {"PostponeServerStartup", "9", "23", Is("false")},
    {"PublicODataBaseUrl", "7.1", "23", Is("")},
    {"PublicSOAPBaseUrl", "7.1", "23", Is("")},
    {"PublicWebBaseUrl", "7.1", "23", Is("")},
    {"PublicWinBaseUrl", "7.1", "14", Is("")},
    {"WebServerPort", "7.0", "23", Is("8080")},
    {"WebServerSSLCertificateThumbprint", "7.0", "23", Is("")},
    {"WebClientRunDemo", "7.0", "23", Is("true")},
    {"WebClientDependencyBehavior", "7.0", "23", Is("install")},
    {"SPCServerDeployment", "7.0", "7.0", Is("1")},
    {"SPCServerHost", "7.0", "7.0", Is("localhost")},
    {"SPCServerPort", "7.0", "7.0", Is("80")},
    {"NavHelpServerPath", "7.1", "17",
     [](const Tpl& t) -> Value {
       return t.major == 8 || t.major == 15 ? "C:\\Inetpub\\wwwroot" : "[WIX_SystemDrive]\\Inetpub\\wwwroot";
     }},
    {"NavHelpServerName", "7.1", "17",
     [](const Tpl& t) -> Value { return t.major <= 11 ? kComputerName : t.major == 15 ? "localhost" : ""; }},
    {"NavHelpServerPort", "7.1", "17", [](const Tpl& t) -> Value { return t.major <= 15 ? "49000" : "0"; }},
};

Params ParamsOf(const Tpl& t) {
  if (t.name == "6") return kParams6;
  Params p;
  for (const ParamRow& row : kParamRows) {
    if (InRange(t, row.from, row.to)) p.push_back({row.id, row.value(t)});
  }
  return p;
}

// ---------------------------------------------------------------------------
// Reading a template back.

struct Parsed {
  std::vector<std::string> lines;
  bool endsWithLineBreak = false;
};

Parsed SplitLines(std::string_view text) {
  Parsed p;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find("\r\n", start)) != std::string_view::npos; start = at + 2) {
    p.lines.emplace_back(text.substr(start, at - start));
  }
  p.endsWithLineBreak = start == text.size();
  if (!p.endsWithLineBreak) p.lines.emplace_back(text.substr(start));
  return p;
}

bool IsComputerName(const std::string& s) {
  if (s.empty() || s.size() > 15 || s == "localhost") return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }) &&
         !std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string ComponentLine(const Tpl& t, const std::string& id, bool local) {
  const std::string state = local ? "Local" : "Absent";
  if (t.name == "6") return "\t<Component Id=\"" + id + "\" State=\"" + state + "\"/>";
  if (t.name == "13") return "\t<Component ShowOptionNode=\"yes\" State=\"" + state + "\" Id=\"" + id + "\"/>";
  return "\t<Component Id=\"" + id + "\" State=\"" + state + "\" ShowOptionNode=\"yes\"/>";
}

std::string ParameterLine(const Tpl& t, const std::string& id, const Value& value) {
  if (!value) {
    return t.name == "13" ? "\t<Parameter Id=\"" + id + "\" Value=\"\" IsHidden=\"yes\"/>"
                          : "\t<Parameter Id=\"" + id + "\" IsHidden=\"yes\" Value=\"\"/>";
  }
  return "\t<Parameter Id=\"" + id + "\" Value=\"" + *value + "\"/>";
}

class TemplateContent : public ::testing::TestWithParam<std::string> {
 protected:
  Tpl t = Describe(GetParam());
  std::string_view text = SetupTemplate(t.major, t.sub);
};

TEST_P(TemplateContent, IsPlainAsciiWithCrLfLineEnds) {
  ASSERT_FALSE(text.empty());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    ASSERT_TRUE(c == '\t' || c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7f)) << "byte " << i;
    if (c == '\r') ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "CR without LF at " << i;
    if (c == '\n') ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
  }
  const bool unterminated = t.name == "13" || t.name == "14";
  EXPECT_EQ(SplitLines(text).endsWithLineBreak, !unterminated);
}

TEST_P(TemplateContent, HoldsItsComponentsThenItsParametersLineByLine) {
  const Parsed parsed = SplitLines(text);
  std::vector<std::string> expected;
  if (t.name == "13") expected.push_back("<?xml version=\"1.0\"?>");
  expected.push_back("<Configuration>");
  if (t.name == "6") expected.push_back("\t<TargetPath>[WIX_ProgramFilesFolder]\\Microsoft Dynamics NAV\\60</TargetPath>");
  for (const auto& [id, local] : ComponentsOf(t)) expected.push_back(ComponentLine(t, id, local));
  const Params params = ParamsOf(t);
  for (const auto& [id, value] : params) expected.push_back(ParameterLine(t, id, value));
  expected.push_back("</Configuration>");

  ASSERT_EQ(parsed.lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    const std::string& line = parsed.lines[i];
    const std::size_t hole = expected[i].find(kComputerName);
    if (hole == std::string::npos) {
      EXPECT_EQ(line, expected[i]);
      continue;
    }
    // A fixed computer name: any valid one, between the line's fixed head and tail.
    const std::string head = expected[i].substr(0, hole);
    const std::string tail = expected[i].substr(hole + kComputerName.size());
    ASSERT_GE(line.size(), head.size() + tail.size()) << line;
    EXPECT_EQ(line.substr(0, head.size()), head);
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    const std::string name = line.substr(head.size(), line.size() - head.size() - tail.size());
    EXPECT_TRUE(IsComputerName(name)) << name;
  }
}

TEST_P(TemplateContent, EveryElementLineIsIndentedByOneTab) {
  const Parsed parsed = SplitLines(text);
  const std::size_t first = t.name == "13" ? 2 : 1;
  ASSERT_GT(parsed.lines.size(), first + 1);
  for (std::size_t i = 0; i < parsed.lines.size(); ++i) {
    const std::string& line = parsed.lines[i];
    const bool element = i >= first && i + 1 < parsed.lines.size();
    if (element) {
      EXPECT_TRUE(line.size() > 2 && line[0] == '\t' && line[1] == '<') << line;
    } else {
      EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllTemplates, TemplateContent, ::testing::ValuesIn(kTemplateOrder),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = "T" + info.param;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

}  // namespace
}  // namespace ferrule::testing
