#include "sysaccess/services.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "sysaccess/process.h"

namespace ferrule {

namespace {

// The longest stretch in which a wait does not look at the window's queue:
// half the blink, so that the window answers well within 100 ms.
constexpr int kVisitMs = 50;
constexpr int kBlinkMs = 100;
constexpr int kLookPauseMs = 1000;

// The turns of a wait: the window's queue, the "Working" blink and the
// user's request to end it between bounded waits for time or an answer.
class Turns {
 public:
  // endable: the wait tells the window it runs and takes the user's end request.
  Turns(Host& host, std::string what, bool endable)
      : host_(host), what_(std::move(what)), nextBlink_(host.p.sys.TickMs() + kBlinkMs) {
    if (endable) clock_.emplace(host, what_);
  }
  ~Turns() { SetStatus(host_, kStatusVersion, ""); }
  Turns(const Turns&) = delete;
  Turns& operator=(const Turns&) = delete;

  // Waits up to ms for the query's answer, or simply up to ms without one;
  // then the window's turn. False when the user ended the wait.
  bool Take(int ms, ServiceQuery* query) {
    if (query) query->Wait(ms);
    else host_.p.sys.Sleep(ms);
    host_.p.waits.VisitKeepingInput();
    if (clock_ && EndOnRequest(host_, what_, [] {})) return false;
    if (host_.p.sys.TickMs() >= nextBlink_) {
      SetStatus(host_, kStatusVersion, working_ ? "Working" : "");
      working_ = !working_;
      nextBlink_ = host_.p.sys.TickMs() + kBlinkMs;
    }
    if (clock_) clock_->Tick();
    return true;
  }

  // Turns until ms have passed; false when the user ended the wait.
  bool Pause(int ms) {
    const std::uint64_t until = host_.p.sys.TickMs() + static_cast<std::uint64_t>(std::max(ms, 0));
    for (std::uint64_t now = host_.p.sys.TickMs(); now < until; now = host_.p.sys.TickMs())
      if (!Take(static_cast<int>(std::min<std::uint64_t>(kVisitMs, until - now)), nullptr)) return false;
    return true;
  }

 private:
  Host& host_;
  std::string what_;
  std::optional<RunningClock> clock_;
  std::uint64_t nextBlink_;
  bool working_ = false;
};

// What one look at a service found.
struct Look {
  bool answered = false;     // the manager answered within the bound
  std::optional<int> state;  // its answer; nothing when the service cannot be opened
};

// A wait for one service: its pauses and its looks, each look bounded.
class ServiceWatch {
 public:
  ServiceWatch(Host& host, std::string serviceName)
      : host_(host), service_(std::move(serviceName)), held_(host.run.startsHeld),
        turns_(host, "the wait for service " + service_, !held_) {
    if (held_) LogLine(host_, "Not waited for service " + service_ + ", the command was ended by the user");
  }

  bool Ended() const { return ended_ || held_; }

  bool Pause(int ms) {
    if (Ended()) return false;
    ended_ = !turns_.Pause(ms);
    return !ended_;
  }

  // The state the manager gives now, waited for in turns up to the bound.
  Look Take() {
    if (Ended()) return {};
    if (!pending_) {
      pending_ = host_.p.svc.AskServiceState(service_);
      unanswered_ = false;
    }
    const std::uint64_t bound = host_.p.sys.TickMs() + kServiceAnswerBoundMs;
    while (!pending_->Wait(0)) {
      const std::uint64_t now = host_.p.sys.TickMs();
      if (now >= bound) {
        // The same question stays asked: the next look waits for its answer.
        if (!unanswered_)
          LogLine(host_, "The service manager has not answered within " +
                             std::to_string(kServiceAnswerBoundMs / 1000) + " s about service " + service_ +
                             "; the wait looks again");
        unanswered_ = true;
        return {};
      }
      if (!turns_.Take(static_cast<int>(std::min<std::uint64_t>(kVisitMs, bound - now)), pending_.get())) {
        ended_ = true;
        return {};
      }
    }
    Look look{true, pending_->State()};
    pending_.reset();
    return look;
  }

 private:
  Host& host_;
  std::string service_;
  bool held_;
  Turns turns_;
  std::unique_ptr<ServiceQuery> pending_;
  bool unanswered_ = false;
  bool ended_ = false;
};

}  // namespace

bool WaitForServiceState(Host& host, const std::string& serviceName, int state, int maxLooks,
                         const std::string& message) {
  ServiceWatch watch(host, serviceName);
  for (int looks = 0;; ++looks) {
    if (!watch.Pause(kLookPauseMs)) return false;
    if (looks >= maxLooks) {
      LogLine(host, message);
      return false;
    }
    const Look look = watch.Take();
    if (watch.Ended()) return false;
    if (look.answered && look.state == state) return true;
  }
}

ServiceWaitEnd WaitForServiceStateWithin(Host& host, const std::string& serviceName, int state, int boundMs,
                                         int pauseMs) {
  ServiceWatch watch(host, serviceName);
  const std::uint64_t start = host.p.sys.TickMs();
  while (true) {
    const Look look = watch.Take();
    if (watch.Ended()) return ServiceWaitEnd::EndedByUser;
    if (look.answered && !look.state) return ServiceWaitEnd::Gone;
    if (look.answered && *look.state == state) return ServiceWaitEnd::Reached;
    if (look.answered && state == kServiceRunning && *look.state == kServiceStopped) return ServiceWaitEnd::Stopped;
    if (host.p.sys.TickMs() - start >= static_cast<std::uint64_t>(boundMs)) return ServiceWaitEnd::OutOfTime;
    if (!watch.Pause(pauseMs)) return ServiceWaitEnd::EndedByUser;
  }
}

void PauseForServices(Host& host, int ms) { Turns(host, "", false).Pause(ms); }

ServiceWaitEnd WaitForSteadyRun(Host& host, const std::string& serviceName) {
  SetStatus(host, kStatusActivity, "Waiting for service " + serviceName + " to run steadily");
  ServiceWaitEnd end = WaitForServiceStateWithin(host, serviceName, kServiceRunning, kServiceStartBoundMs, 1000);
  if (end == ServiceWaitEnd::Reached) {
    PauseForServices(host, kServiceSteadyMs);
    if (host.p.svc.QueryServiceState(serviceName) != kServiceRunning) end = ServiceWaitEnd::Stopped;
  }
  if (end == ServiceWaitEnd::Stopped) LogLine(host, "Service " + serviceName + " stopped again after its start");
  if (end == ServiceWaitEnd::OutOfTime)
    LogLine(host, "Service " + serviceName + " did not run within " + std::to_string(kServiceStartBoundMs / 1000) +
                      " seconds of its start");
  if (end == ServiceWaitEnd::Gone) LogLine(host, "Service " + serviceName + " is not there");
  return end;
}

ServiceWaitEnd WaitForStop(Host& host, const std::string& serviceName) {
  SetStatus(host, kStatusActivity, "Waiting for service " + serviceName + " to stop");
  const ServiceWaitEnd end = WaitForServiceStateWithin(host, serviceName, kServiceStopped, kServiceStartBoundMs, 1000);
  if (end == ServiceWaitEnd::OutOfTime)
    LogLine(host, "Service " + serviceName + " did not stop within " + std::to_string(kServiceStartBoundMs / 1000) +
                      " seconds");
  return end;
}

}  // namespace ferrule
