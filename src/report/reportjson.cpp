#include "report/json.h"
#include "report/report.h"

namespace ferrule {

namespace {

using Fields = std::initializer_list<std::pair<const char*, const std::string*>>;

void Members(JsonWriter& json, Fields fields) {
  for (const auto& [name, value] : fields) json.Key(name).String(*value);
}

template <typename Item, typename Write>
void Section(JsonWriter& json, const char* name, const ReportSection<Item>& section, const Write& write) {
  json.Key(name).BeginObject();
  json.Key("note").String(section.note);
  json.Key("items").BeginArray();
  for (const Item& item : section.items) {
    json.BeginObject();
    write(item);
    json.EndObject();
  }
  json.EndArray().EndObject();
}

}  // namespace

std::string ReportJson(const MachineReport& report) {
  JsonWriter json;
  json.BeginObject();
  Section(json, "sql_servers", report.sqlServers, [&](const ReportedSqlServer& s) {
    Members(json, {{"instance", &s.instance}, {"service", &s.service}, {"version", &s.version},
                   {"state", &s.state}, {"data_folder", &s.dataFolder}, {"databases_note", &s.databasesNote}});
    json.Key("databases").BeginArray();
    for (const ReportedDatabase& d : s.databases) {
      json.BeginObject();
      Members(json, {{"name", &d.name}, {"state", &d.state}, {"recovery", &d.recovery}, {"size_mb", &d.sizeMb},
                     {"release", &d.release}});
      json.EndObject();
    }
    json.EndArray();
  });
  Section(json, "server_instances", report.serverInstances, [&](const ReportedServerInstance& s) {
    Members(json, {{"service", &s.service}, {"instance", &s.instance}, {"state", &s.state},
                   {"start_type", &s.startType}, {"account", &s.account}, {"folder", &s.folder},
                   {"version", &s.version}, {"database_server", &s.databaseServer},
                   {"database_instance", &s.databaseInstance}, {"database_name", &s.databaseName},
                   {"credential_type", &s.credentialType}});
    json.Key("ports").BeginArray();
    for (const ReportedPort& p : s.ports) {
      json.BeginObject();
      Members(json, {{"key", &p.key}, {"port", &p.port}});
      json.EndObject();
    }
    json.EndArray();
    json.Key("dependencies").BeginArray();
    for (const std::string& d : s.dependencies) json.String(d);
    json.EndArray();
  });
  Section(json, "web_clients", report.webClients, [&](const ReportedWebClient& w) {
    Members(json, {{"application", &w.application}, {"physical_path", &w.physicalPath}, {"server", &w.server},
                   {"server_instance", &w.serverInstance}, {"port", &w.port}, {"ssl_binding", &w.sslBinding}});
  });
  Section(json, "clients", report.clients, [&](const ReportedClient& c) {
    Members(json, {{"name", &c.name}, {"version", &c.version}, {"view", &c.view}});
  });
  json.Key("findings").BeginArray();
  for (const Finding& f : report.findings) {
    json.BeginObject();
    Members(json, {{"what", &f.what}, {"todo", &f.todo}});
    json.EndObject();
  }
  json.EndArray();
  json.Key("complete").Bool(report.unreadable.empty());
  json.Key("not_readable").BeginArray();
  for (const std::string& part : report.unreadable) json.String(part);
  json.EndArray();
  json.EndObject();
  return json.Text() + "\n";
}

}  // namespace ferrule
