// The progress the taskbar button shows, through ITaskbarList3.
#pragma once

#include "platform/win32/windows_api.h"

#include <shobjidl.h>

#include "platform/window.h"

namespace ferrule::win32 {

class TaskbarButton {
 public:
  TaskbarButton() = default;
  ~TaskbarButton() { Release(); }
  TaskbarButton(const TaskbarButton&) = delete;
  TaskbarButton& operator=(const TaskbarButton&) = delete;

  // Shows the state on the window's button; the taskbar's object is made
  // the first time. COM must be ready on this thread.
  void Show(HWND window, TaskbarProgress state, int percent);
  // Explorer made the button (anew, after a restart of its own): the old
  // object speaks to a button that is gone, so a new one shows the last state.
  void ButtonCreated();
  // Lets the taskbar's object go, before COM is closed on this thread.
  void Release();

 private:
  void Apply();

  ITaskbarList3* list_ = nullptr;
  HWND window_ = nullptr;
  bool shown_ = false;  // a state was asked for
  TaskbarProgress state_ = TaskbarProgress::None;
  int percent_ = 0;
};

}  // namespace ferrule::win32
