/*
 * Fills the updater's settings from constants of the build configuration, copying the whole array
 * of endpoints into the settings' own list.
 */
#include "app/update_settings.h"

#include "app/build_config.h"

namespace mirovela {

updates::UpdaterSettings build_update_settings() {
    updates::UpdaterSettings settings;
    settings.endpoints.assign(std::begin(build::update_endpoints), std::end(build::update_endpoints));
    settings.public_key = build::update_public_key;
    settings.current_version = build::version;
    settings.target = build::update_target;
    return settings;
}

} // namespace mirovela
