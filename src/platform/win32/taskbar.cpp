#include "platform/win32/taskbar.h"

#include <algorithm>

namespace ferrule::win32 {

namespace {

TBPFLAG Flag(TaskbarProgress state) {
  switch (state) {
    case TaskbarProgress::Normal: return TBPF_NORMAL;
    case TaskbarProgress::Indeterminate: return TBPF_INDETERMINATE;
    case TaskbarProgress::Error: return TBPF_ERROR;
    case TaskbarProgress::None: break;
  }
  return TBPF_NOPROGRESS;
}

}  // namespace

void TaskbarButton::Show(HWND window, TaskbarProgress state, int percent) {
  window_ = window;
  shown_ = true;
  state_ = state;
  percent_ = std::clamp(percent, 0, 100);
  Apply();
}

void TaskbarButton::ButtonCreated() {
  Release();
  if (shown_) Apply();
}

void TaskbarButton::Release() {
  if (list_) list_->Release();
  list_ = nullptr;
}

// A system without a taskbar (or with one that does not show progress) has
// no such object, or one that does nothing: the button then shows nothing,
// and nothing else changes.
void TaskbarButton::Apply() {
  if (!window_) return;
  if (!list_) {
    void* made = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &made)) || !made) {
      return;
    }
    auto* list = static_cast<ITaskbarList3*>(made);
    if (FAILED(list->HrInit())) {
      list->Release();
      return;
    }
    Release();  // one made meanwhile, should the calls above have let messages in
    list_ = list;
  }
  list_->SetProgressState(window_, Flag(state_));
  if (state_ == TaskbarProgress::Normal || state_ == TaskbarProgress::Error) {
    list_->SetProgressValue(window_, static_cast<ULONGLONG>(percent_), 100);
  }
}

}  // namespace ferrule::win32
