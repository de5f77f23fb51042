/*
 * Query parameters are parsed from rawQuery on every lookup; the first matching name wins.
 */
#include "http/request.h"

#include "http/url.h"

namespace vellumo::http {

std::optional<std::string> Request::queryValue(std::string_view key) const {
    for (auto& [name, value] : parseQuery(rawQuery))
        if (name == key) return std::move(value);
    return std::nullopt;
}

}  // namespace vellumo::http
