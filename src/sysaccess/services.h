// Service requests and state checks through the service control manager,
// and the waits for a service's state, which keep the window alive.
#pragma once

#include <string>

#include "sysaccess/host.h"

namespace ferrule {

inline bool RequestServiceStart(Host& host, const std::string& serviceName) {
  return MayChange(host, "start service " + serviceName) && host.p.svc.StartService(serviceName);
}
inline bool RequestServiceStop(Host& host, const std::string& serviceName) {
  return MayChange(host, "stop service " + serviceName) && host.p.svc.StopService(serviceName);
}
inline bool IsServiceRunning(Host& host, const std::string& serviceName) {
  return host.p.svc.QueryServiceState(serviceName) == kServiceRunning;
}
inline bool IsServiceStopped(Host& host, const std::string& serviceName) {
  return host.p.svc.QueryServiceState(serviceName) == kServiceStopped;
}

// How long a wait gives the service manager to answer one look at a
// service's state. It answers at once unless it is busy with another
// request or the service hangs; a look without an answer by then counts as
// "not yet" (said in the log once), and the next look waits for that same
// answer instead of asking anew.
constexpr int kServiceAnswerBoundMs = 1000;

// Waits for a service to reach a state (kServiceRunning, kServiceStopped):
// a pause of a second, then a look, up to maxLooks looks; when the state has
// not come by then, the message goes into the log after one more pause.
// False in that case, and when the user ended the wait.
//
// A wait keeps the window alive as the wait for a started program does: its
// queue is visited at least every 100 ms, the status bar blinks "Working"
// and names the wait ("the wait for service NAME"), and the user's request
// to end it is asked and logged as for a program; the command's later
// programs are held then. A wait that starts once they are held waits not.
bool WaitForServiceState(Host& host, const std::string& serviceName, int state, int maxLooks,
                         const std::string& message);

// How a wait that has a bound of time ended.
enum class ServiceWaitEnd {
  Reached,      // the service is in the state
  Gone,         // the service cannot be opened (any more)
  OutOfTime,    // the bound passed first
  EndedByUser,  // the user ended the wait (or had ended a program of the command before)
  Stopped,      // waited for it to run, the service stopped (its start failed)
};

// Looks at once and then after every pause of pauseMs until the service is
// in the state, cannot be opened, or boundMs have passed since the first
// look; the window kept alive as above. Logs nothing of its own but a look
// left without an answer.
ServiceWaitEnd WaitForServiceStateWithin(Host& host, const std::string& serviceName, int state, int boundMs,
                                         int pauseMs);

// How long a started server service is given to run, and how long it must
// keep running before its start counts: a service that fails on its
// settings or its database stops within seconds of running.
constexpr int kServiceStartBoundMs = 120000;
constexpr int kServiceSteadyMs = 3000;

// Waits, the status bar saying so, until a service just started runs and
// still runs kServiceSteadyMs later, or has stopped, or the bound passed;
// the log says which of the latter. What reads the service's state then
// reads it settled.
ServiceWaitEnd WaitForSteadyRun(Host& host, const std::string& serviceName);

// Waits until a service asked to stop has stopped (bounded as a start), so
// that its files can be written over; the log says when it did not.
ServiceWaitEnd WaitForStop(Host& host, const std::string& serviceName);

// A pause between two requests to the service manager, the window kept
// alive; a request to end that comes meanwhile is left for the next program.
void PauseForServices(Host& host, int ms);

}  // namespace ferrule
