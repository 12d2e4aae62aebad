// The update manifest that the endpoints answer (docs/updates.md describes it).
#pragma once

#include "support/result.h"
#include "updates/semantic_version.h"

#include <map>
#include <string>
#include <string_view>

namespace mirovela::updates {

struct Package {
    std::string url;
    std::string signature; // the minisign signature file's text, or its base64
};

struct Manifest {
    SemanticVersion version;
    std::string version_text; // as published
    std::string notes;
    std::string pub_date;
    std::map<std::string, Package, std::less<>> platforms;
};

Result<Manifest> parse_manifest(std::string_view text);

} // namespace mirovela::updates
