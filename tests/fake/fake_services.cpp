#include "fake/fake_services.h"

#include <algorithm>

#include "common/text.h"
#include "fake/fake_system.h"

namespace ferrule::testing {

namespace {

// Answers on the fake clock: a wait lets the clock run up to the answer.
class FakeServiceQuery : public ServiceQuery {
 public:
  FakeServiceQuery(FakeServices& services, FakeSystem* clock, std::string name, std::uint64_t answerAt)
      : services_(services), clock_(clock), name_(std::move(name)), answerAt_(answerAt) {}
  bool Wait(int timeoutMs) override {
    if (!clock_ || clock_->tick >= answerAt_) return true;
    clock_->tick = std::min(answerAt_, clock_->tick + static_cast<std::uint64_t>(std::max(timeoutMs, 0)));
    return clock_->tick >= answerAt_;
  }
  std::optional<int> State() override { return services_.QueryServiceState(name_); }

 private:
  FakeServices& services_;
  FakeSystem* clock_;
  std::string name_;
  std::uint64_t answerAt_;
};

}  // namespace

std::uint64_t FakeServices::Now() const { return serviceClock ? serviceClock->tick : 0; }

void FakeServices::Settle(FakeService& service) const {
  if (service.changesTo && Now() >= service.changedAt) {
    service.state = service.changesTo;
    service.changesTo = 0;
  }
}

FakeServices::FakeService* FakeServices::FindService(const std::string& name) {
  for (FakeService& s : services)
    if (EqualsNoCase(s.name, name)) return &s;
  return nullptr;
}

std::optional<std::vector<ServiceStatusEntry>> FakeServices::EnumerateServices() {
  if (!serviceManagerOpens) return std::nullopt;
  std::vector<ServiceStatusEntry> out;
  for (FakeService& s : services) {
    Settle(s);
    out.push_back({s.name, s.state});
  }
  return out;
}

bool FakeServices::StartService(const std::string& name) {
  serviceRequests.push_back("start " + name);
  FakeService* s = FindService(name);
  if (s) Settle(*s);
  if (!s || s->state != kServiceStopped) return false;
  if (s->changeMs <= 0) {
    s->state = kServiceRunning;
    return true;
  }
  s->state = kServiceStartPending;
  s->changesTo = kServiceRunning;
  s->changedAt = Now() + static_cast<std::uint64_t>(s->changeMs);
  return true;
}

bool FakeServices::StopService(const std::string& name) {
  serviceRequests.push_back("stop " + name);
  FakeService* s = FindService(name);
  if (s) Settle(*s);
  if (!s || s->state != kServiceRunning) return false;
  if (s->changeMs <= 0) {
    s->state = kServiceStopped;
    return true;
  }
  s->state = kServiceStopPending;
  s->changesTo = kServiceStopped;
  s->changedAt = Now() + static_cast<std::uint64_t>(s->changeMs);
  return true;
}

std::optional<int> FakeServices::QueryServiceState(const std::string& name) {
  FakeService* s = FindService(name);
  if (!s) return std::nullopt;
  Settle(*s);
  return s->state;
}

std::unique_ptr<ServiceQuery> FakeServices::AskServiceState(const std::string& name) {
  ++statesAsked;
  return std::make_unique<FakeServiceQuery>(*this, serviceClock, name, Now() + static_cast<std::uint64_t>(answerMs));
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
