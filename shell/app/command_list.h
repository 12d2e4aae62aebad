#pragma once

#include "app/commands.h"
#include "app/shell.h"

namespace mirovela {

// Every command the page may call: the shell's own and the notification facility's. A name the
// table does not hold answers the not-found error.
CommandTable make_command_table(Shell& shell);

} // namespace mirovela
