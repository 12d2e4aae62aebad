/*
 * Turns a JSON value into a notice, from an object with named members or from an array in a fixed
 * order. Both forms fill the same four slots, from which the result is built at the end, and the
 * first mismatch ends the decoding with an error.
 */
#include "agenda_notifications/scheduled_notice.h"

#include <array>

namespace mirovela {

namespace {

Error invalid_type(const Json& value, std::string_view expected) {
    return Error{"invalid type: " + std::string(value.type_name()) + ", expected " + std::string(expected)};
}

} // namespace

Result<ScheduledNotice> decode_scheduled_notice(const Json& value) {
    std::array<std::string, 4> fields;
    // This order serves the object lookup, the array positions and the members of the result
    // alike, so they must change together.
    static constexpr std::array<const char*, 4> names = {"key", "title", "body", "at"};
    if (value.is_object()) {
        // Members with other names are passed over, while an array of five is refused.
        for (size_t i = 0; i < names.size(); ++i) {
            auto found = value.find(names[i]);
            if (found == value.end())
                return Error{std::string("missing field `") + names[i] + "`"};
            if (!found->is_string())
                return invalid_type(*found, "a string");
            fields[i] = found->get<std::string>();
        }
    } else if (value.is_array()) {
        if (value.size() != 4)
            return Error{"invalid length " + std::to_string(value.size()) +
                         ", expected struct ScheduledNotice with 4 elements"};
        for (size_t i = 0; i < names.size(); ++i) {
            if (!value[i].is_string())
                return invalid_type(value[i], "a string");
            fields[i] = value[i].get<std::string>();
        }
    } else {
        return invalid_type(value, "struct ScheduledNotice");
    }
    return ScheduledNotice{std::move(fields[0]), std::move(fields[1]), std::move(fields[2]),
                           std::move(fields[3])};
}

} // namespace mirovela
