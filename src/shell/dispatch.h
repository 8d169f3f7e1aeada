// Which handler runs for a control event.
#pragma once

#include "shell/app.h"

namespace ferrule {

using Handler = void (*)(App&);

// The handler of a control number, or nullptr when it has none.
Handler HandlerFor(int controlId);

}  // namespace ferrule
