// Whether the shell may replace its own installed executable. A copy that the system's package
// manager installed, or one this user could not replace, is updated with the system's packages:
// the updater still tells the user about a newer version but installs nothing over it.
#pragma once

#include "support/environment.h"

namespace mirovela::updates {

// Whether a package of the system's package manager holds the executable: dpkg-query names a
// package for exactly its path. Without dpkg, or when it cannot say, no package holds it.
bool held_by_package(const Environment& environment);

// Whether this user may put a new file in the executable's place: the user owns it and may write
// to its folder. An executable that cannot be found counts as replaceable: the installation then
// reports what is missing.
bool user_may_replace(const Environment& environment);

} // namespace mirovela::updates
