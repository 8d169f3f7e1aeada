// An answer given in advance to a question a command asks.
#pragma once

namespace ferrule {

// An answer given in advance, or none (Ask: the user is asked).
enum class Answer { Ask, Yes, No, Cancel };

}  // namespace ferrule
