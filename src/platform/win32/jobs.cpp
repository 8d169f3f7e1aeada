#include "platform/win32/jobs.h"

namespace ferrule::win32 {

namespace {

// How long End() waits for the program to be gone. Ending a process takes
// the system a moment at most; the bound only keeps a wedged process from
// holding the window for ever.
constexpr DWORD kEndWaitMs = 5000;

}  // namespace

OwnedHandle CreateJob(bool endsWithUs) {
  OwnedHandle job(CreateJobObjectW(nullptr, nullptr));
  if (job && endsWithUs) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    // Should the limit not take, the job still lets End() reach the
    // program's own children.
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  return job;
}

OwnedHandle PutInJob(OwnedHandle job, HANDLE process) {
  if (job && !AssignProcessToJobObject(job.get(), process)) job.Reset();
  return job;
}

void EndProgram(HANDLE job, HANDLE process) {
  if (!job || !TerminateJobObject(job, 1)) TerminateProcess(process, 1);
  WaitForSingleObject(process, kEndWaitMs);
}

}  // namespace ferrule::win32
