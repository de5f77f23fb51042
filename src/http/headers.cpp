/*
 * Keeps header fields as an ordered list of name/value pairs and finds them by scanning it with an
 * ASCII case-insensitive name match. get returns the first match and values returns every match in
 * order. set drops all earlier fields of the name before appending the new one at the end.
 */
#include "http/headers.h"

#include <algorithm>

namespace vellumo::http {

namespace {
// Only ASCII A-Z is lowered; other bytes compare as they are.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

void Headers::add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

void Headers::set(std::string name, std::string value) {
    remove(name);
    add(std::move(name), std::move(value));
}

void Headers::remove(std::string_view name) {
    std::erase_if(fields_, [&](const Field& f) { return equalsIgnoreCase(f.first, name); });
}

bool Headers::has(std::string_view name) const { return get(name).has_value(); }

std::optional<std::string_view> Headers::get(std::string_view name) const {
    for (const auto& f : fields_)
        if (equalsIgnoreCase(f.first, name)) return std::string_view(f.second);
    return std::nullopt;
}

std::vector<std::string_view> Headers::values(std::string_view name) const {
    std::vector<std::string_view> out;
    for (const auto& f : fields_)
        if (equalsIgnoreCase(f.first, name)) out.emplace_back(f.second);
    return out;
}

}  // namespace vellumo::http
