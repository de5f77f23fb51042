/*
 * Gives the text of a JSON value, or none. Int64 and double whole numbers share one bound:
 * magnitude below one million.
 */
#include "operations/json_text.h"

#include <cmath>
#include <cstdint>

namespace vellumo::operations {

namespace {
constexpr double wholeLimit = 1e6;
}  // namespace

std::optional<std::string> jsonText(const json::Value* value) {
    if (value == nullptr) return std::nullopt;
    if (const auto* text = value->getIf<std::string>()) return *text;
    if (const auto* word = value->getIf<bool>()) return *word ? "true" : "false";
    if (const auto* whole = value->getIf<std::int64_t>()) {
        if (*whole > -1000000 && *whole < 1000000) return std::to_string(*whole);
        return std::nullopt;
    }
    if (const auto* number = value->getIf<double>()) {
        // Decoded numbers are doubles; the bounds keep the conversion exact.
        if (std::trunc(*number) == *number && std::fabs(*number) < wholeLimit) {
            return std::to_string(static_cast<std::int64_t>(*number));
        }
    }
    return std::nullopt;
}

}  // namespace vellumo::operations
