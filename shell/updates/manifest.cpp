/*
 * Turns the update server's JSON answer into a Manifest, or into an Error for the first required
 * part that is missing or malformed. Parsing runs without exceptions, and each value's type is
 * tested before it is read. The version and platforms are required, while notes and date are
 * optional.
 */
#include "updates/manifest.h"

#include "support/json.h"

namespace mirovela::updates {

Result<Manifest> parse_manifest(std::string_view text) {
    auto document = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_object())
        return Error{"ответ сервера обновлений не JSON-объект"};
    auto version = document.find("version");
    if (version == document.end() || !version->is_string())
        return Error{"в манифесте нет версии"};
    auto parsed = SemanticVersion::parse(version->get<std::string>());
    if (!parsed)
        return Error{"версия в манифесте не семантическая: " + version->get<std::string>()};
    Manifest manifest{.version = *parsed, .version_text = version->get<std::string>()};
    // The parsed version and this text are kept side by side; "v1.4.0" is stored as "1.4.0".
    if (manifest.version_text.starts_with('v'))
        manifest.version_text.erase(0, 1);
    // A value that is not a string counts as absent and leaves the field empty.
    if (auto notes = document.find("notes"); notes != document.end() && notes->is_string())
        manifest.notes = notes->get<std::string>();
    if (auto date = document.find("pub_date"); date != document.end() && date->is_string())
        manifest.pub_date = date->get<std::string>();
    auto platforms = document.find("platforms");
    if (platforms == document.end() || !platforms->is_object())
        return Error{"в манифесте нет списка платформ"};
    // One incomplete entry rejects the whole manifest, whichever platform it is for; an empty
    // object passes.
    for (const auto& [target, entry] : platforms->items()) {
        if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string() ||
            !entry.contains("signature") || !entry["signature"].is_string())
            return Error{"в манифесте неполная запись платформы " + target};
        manifest.platforms[target] =
            Package{entry["url"].get<std::string>(), entry["signature"].get<std::string>()};
    }
    return manifest;
}

} // namespace mirovela::updates
