// The pipe a started program writes its standard output into.
#pragma once

#include <optional>

#include "platform/win32/handles.h"

namespace ferrule::win32 {

struct OutputPipe {
  // Ours, opened for overlapped reads, so that a read can be waited for
  // together with the program's end and wakes the wait when data comes.
  OwnedHandle readEnd;
  // The program's, inheritable and synchronous as programs expect.
  OwnedHandle writeEnd;
};

std::optional<OutputPipe> CreateOutputPipe();

}  // namespace ferrule::win32
