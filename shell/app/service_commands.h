#pragma once

#include "app/commands.h"
#include "app/shell.h"

namespace mirovela {

// The commands of the shell's services: updates, launch at login and attachments.
void add_service_commands(CommandTable& table, Shell& shell);

} // namespace mirovela
