// The service control manager of the in-memory machine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ferrule::testing {

class FakeSystem;

class FakeServices : public ServiceManager {
 public:
  struct FakeService {
    std::string name;
    int state = kServiceStopped;
    // How long a start or stop takes on the clock: meanwhile the service is
    // starting or stopping (0: at once).
    int changeMs = 0;
    std::uint64_t changedAt = 0;
    int changesTo = 0;  // the state it reaches then; 0 while none is under way
  };

  // ---- set-up
  std::vector<FakeService> services;  // in the manager's order
  bool serviceManagerOpens = true;
  void AddService(const std::string& name, int state, int changeMs = 0) {
    services.push_back({name, state, changeMs});
  }
  FakeService* FindService(const std::string& name);
  // The clock a service's change and a slow answer run on (the machine's);
  // without one both are instant.
  FakeSystem* serviceClock = nullptr;
  // How long the manager takes to answer a state asked for (AskServiceState):
  // one busy with another request, a service that hangs.
  int answerMs = 0;

  // ---- records
  std::vector<std::string> serviceRequests;  // "start X", "stop X", "delete X"
  int statesAsked = 0;                       // AskServiceState calls

  // ---- ServiceManager
  std::optional<std::vector<ServiceStatusEntry>> EnumerateServices() override;
  bool StartService(const std::string& name) override;
  bool StopService(const std::string& name) override;
  std::optional<int> QueryServiceState(const std::string& name) override;
  std::unique_ptr<ServiceQuery> AskServiceState(const std::string& name) override;
  bool DeleteService(const std::string& name) override;

 private:
  std::uint64_t Now() const;
  // A change under way that is due by now has happened.
  void Settle(FakeService& service) const;
};

}  // namespace ferrule::testing
