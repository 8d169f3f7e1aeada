// "Delete Database": the database together with the server instances named after it.
#pragma once

#include "product/request.h"
#include "sysaccess/result.h"

namespace ferrule {

// The database the request names, after the question the user answers.
CommandOutcome DeleteDatabase(Host& host, const Request& request);

}  // namespace ferrule
