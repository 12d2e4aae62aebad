#pragma once

#include "app/shell.h"

namespace mirovela {

// Builds the application, runs the event loop and returns the exit status when it ends.
// `timings` exists so that test builds can shorten the timers.
int run(int argc, char** argv, Timings timings = {});

} // namespace mirovela
