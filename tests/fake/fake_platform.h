// A Platform made of only the parts of the in-memory machine a test builds.
// Every interface the test leaves out is served by a default-constructed part
// of this object's own, so a stray call still gets the fake's plain answer:
//
//   FakeRegistry reg;
//   FakePlatform parts{reg};
//   Platform p = parts.platform();
//
// The parts are not linked to each other here; a test that wants a relaunch
// to copy among its files or a wait to advance its clock sets
// FakeSystem::fileSystem or FakeUi::clock itself.
#pragma once

#include "fake/fake_files.h"
#include "fake/fake_processes.h"
#include "fake/fake_registry.h"
#include "fake/fake_services.h"
#include "fake/fake_system.h"
#include "fake/fake_ui.h"
#include "platform/platform.h"

namespace ferrule::testing {

class FakePlatform {
 public:
  template <typename... Parts>
  explicit FakePlatform(Parts&... parts) {
    (Use(parts), ...);
  }
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  Platform platform() { return Platform{*sys_, *reg_, *fs_, *proc_, *svc_, *ui_, *ui_}; }

 private:
  void Use(System& part) { sys_ = &part; }
  void Use(Registry& part) { reg_ = &part; }
  void Use(FileSystem& part) { fs_ = &part; }
  void Use(Processes& part) { proc_ = &part; }
  void Use(ServiceManager& part) { svc_ = &part; }
  void Use(Ui& part) { ui_ = &part; }

  FakeSystem spareSystem_;
  FakeRegistry spareRegistry_;
  FakeFiles spareFiles_;
  FakeProcesses spareProcesses_;
  FakeServices spareServices_;
  FakeUi spareUi_;
  System* sys_ = &spareSystem_;
  Registry* reg_ = &spareRegistry_;
  FileSystem* fs_ = &spareFiles_;
  Processes* proc_ = &spareProcesses_;
  ServiceManager* svc_ = &spareServices_;
  Ui* ui_ = &spareUi_;
};

}  // namespace ferrule::testing
