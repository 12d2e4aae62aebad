// Installing a downloaded (and already verified) update package: a tar archive, compressed or
// not, that carries the new executable as "mirovela". The executable is replaced with one rename,
// so the installed application is either the old one or the new one, never a mixture.
#pragma once

#include "support/result.h"

#include <filesystem>

namespace mirovela::updates {

inline constexpr char package_executable_name[] = "mirovela";

Result<void> install_package(const std::filesystem::path& package, const std::filesystem::path& executable);
// The same from an open file, read from its start: the very file whose signature was checked.
Result<void> install_package(int package, const std::filesystem::path& executable);

} // namespace mirovela::updates
