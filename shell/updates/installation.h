// Whether the shell may replace its own installed executable. A copy that the system's package
// manager installed, or one this user could not replace, is updated with the system's packages:
// the updater still tells the user about a newer version but installs nothing over it.
#pragma once

#include "support/environment.h"

namespace mirovela::updates {

// True for a build run from its own folder or an executable the user owns in a folder the user
// may write to; false when the package manager lists the executable among its package's files,
// when another user owns it, or when its folder is closed to this user. An executable that cannot
// be found counts as replaceable: the installation then reports what is missing.
bool installation_replaceable(const Environment& environment);

} // namespace mirovela::updates
