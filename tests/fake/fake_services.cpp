#include "fake/fake_services.h"

#include "common/text.h"

namespace ferrule::testing {

FakeServices::FakeService* FakeServices::FindService(const std::string& name) {
  for (FakeService& s : services)
    if (EqualsNoCase(s.name, name)) return &s;
  return nullptr;
}

std::optional<std::vector<ServiceStatusEntry>> FakeServices::EnumerateServices() {
  if (!serviceManagerOpens) return std::nullopt;
  std::vector<ServiceStatusEntry> out;
  for (const FakeService& s : services) out.push_back({s.name, s.state});
  return out;
}

bool FakeServices::StartService(const std::string& name) {
  serviceRequests.push_back("start " + name);
  FakeService* s = FindService(name);
  if (!s || s->state != kServiceStopped) return false;
  s->state = kServiceRunning;
  return true;
}

bool FakeServices::StopService(const std::string& name) {
  serviceRequests.push_back("stop " + name);
  FakeService* s = FindService(name);
  if (!s || s->state != kServiceRunning) return false;
  s->state = kServiceStopped;
  return true;
}

std::optional<int> FakeServices::QueryServiceState(const std::string& name) {
  FakeService* s = FindService(name);
  if (!s) return std::nullopt;
  return s->state;
}

bool FakeServices::DeleteService(const std::string& name) {
  serviceRequests.push_back("delete " + name);
  for (auto it = services.begin(); it != services.end(); ++it)
    if (EqualsNoCase(it->name, name)) {
      services.erase(it);
      return true;
    }
  return false;
}

}  // namespace ferrule::testing
