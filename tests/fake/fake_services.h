// The service control manager of the in-memory machine.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ferrule::testing {

class FakeServices : public ServiceManager {
 public:
  struct FakeService {
    std::string name;
    int state = kServiceStopped;
  };

  // ---- set-up
  std::vector<FakeService> services;  // in the manager's order
  bool serviceManagerOpens = true;
  void AddService(const std::string& name, int state) { services.push_back({name, state}); }
  FakeService* FindService(const std::string& name);

  // ---- records
  std::vector<std::string> serviceRequests;  // "start X", "stop X", "delete X"

  // ---- ServiceManager
  std::optional<std::vector<ServiceStatusEntry>> EnumerateServices() override;
  bool StartService(const std::string& name) override;
  bool StopService(const std::string& name) override;
  std::optional<int> QueryServiceState(const std::string& name) override;
  bool DeleteService(const std::string& name) override;
};

}  // namespace ferrule::testing
