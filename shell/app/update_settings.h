#pragma once

#include "updates/updater.h"

namespace mirovela {

// The updater's configuration from the build settings.
updates::UpdaterSettings build_update_settings();

} // namespace mirovela
