#pragma once

#include "app/shell.h"

namespace mirovela {

// What test builds may change: shorter timers and a different outside world.
struct RunOptions {
    Timings timings;
    std::function<void(Environment&)> adjust_environment;
    std::function<void(updates::UpdaterSettings&)> adjust_update_settings;
};

// Builds the application, runs the event loop and returns the exit status when it ends.
int run(int argc, char** argv, RunOptions options = {});

} // namespace mirovela
