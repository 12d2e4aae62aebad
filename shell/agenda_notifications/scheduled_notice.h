// A reminder the page asks the shell to schedule. The desktop shell keeps none of them (the
// page runs its own timers), but the shape is decoded all the same so bad input is refused.
#pragma once

#include "support/json.h"
#include "support/result.h"

#include <string>

namespace mirovela {

struct ScheduledNotice {
    std::string key;
    std::string title;
    std::string body;
    std::string at;
};

// Accepts an object with the four string members or an array of exactly four strings. The error
// is the decoder's description of the mismatch.
Result<ScheduledNotice> decode_scheduled_notice(const Json& value);

} // namespace mirovela
