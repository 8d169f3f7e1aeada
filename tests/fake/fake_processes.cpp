#include "fake/fake_processes.h"

#include <algorithm>

namespace ferrule::testing {

namespace {

class FakeCaptured : public CapturedProcess {
 public:
  explicit FakeCaptured(std::string output) : output_(std::move(output)) {}
  // Hands the output over in small pieces, as a pipe would.
  ReadResult Read(std::string& out, int /*timeoutMs*/) override {
    if (ended_ || pos_ >= output_.size()) return ReadResult::Finished;
    const std::size_t n = std::min<std::size_t>(7, output_.size() - pos_);
    out.append(output_, pos_, n);
    pos_ += n;
    return ReadResult::Data;
  }
  void End() override { ended_ = true; }

 private:
  std::string output_;
  std::size_t pos_ = 0;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Process> FakeProcesses::ShellStart(const std::string& file, const std::string& parameters,
                                                   const std::string& workingFolder, bool show, Lifetime lifetime) {
  ProcessCall call;
  call.file = file;
  call.parameters = parameters;
  call.workingFolder = workingFolder;
  call.shown = show;
  call.lifetime = lifetime;
  calls.push_back(call);
  ProcessBehaviour b = onProcess ? onProcess(call) : ProcessBehaviour{};
  if (!b.starts) return nullptr;
  return std::make_unique<FakeProcess>(b.waits);
}

std::unique_ptr<CapturedProcess> FakeProcesses::StartCaptured(const std::string& commandLine,
                                                              const std::string& workingFolder, bool show,
                                                              const EnvironmentAdditions& extra, Lifetime lifetime) {
  ProcessCall call;
  call.captured = true;
  call.commandLine = commandLine;
  call.workingFolder = workingFolder;
  call.shown = show;
  call.extra = extra;
  call.lifetime = lifetime;
  calls.push_back(call);
  ProcessBehaviour b = onProcess ? onProcess(call) : ProcessBehaviour{};
  if (!b.starts) return nullptr;
  return std::make_unique<FakeCaptured>(b.output);
}

}  // namespace ferrule::testing
