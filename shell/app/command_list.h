#pragma once

#include "app/commands.h"
#include "app/shell.h"

namespace mirovela {

// Every shell command the page may call. A command whose module is not in this build is
// simply absent, so the page gets the not-found error.
CommandTable make_command_table(Shell& shell);

} // namespace mirovela
