// "Delete Database": the database together with the server instances named after it.
#pragma once

#include "shell/app.h"

namespace ferrule {

void OnDeleteDatabase(App& app);

}  // namespace ferrule
