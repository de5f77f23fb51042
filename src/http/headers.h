#pragma once
// Header fields of a request or a reply: names compared without regard to
// letter case, values kept in arrival order.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumo::http {

bool equalsIgnoreCase(std::string_view a, std::string_view b);

class Headers {
public:
    using Field = std::pair<std::string, std::string>;

    void add(std::string name, std::string value);
    // Replaces every earlier value of the field.
    void set(std::string name, std::string value);
    void remove(std::string_view name);

    bool has(std::string_view name) const;
    // The first value of the field, if present.
    std::optional<std::string_view> get(std::string_view name) const;
    std::vector<std::string_view> values(std::string_view name) const;

    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }

private:
    std::vector<Field> fields_;
};

}  // namespace vellumo::http
