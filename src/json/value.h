#pragma once
// A JSON value as the service reads and writes it. Numbers keep the kind they
// were built with: decoding yields doubles only, code that builds replies may
// use whole numbers, which are written without a fraction.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vellumo::json {

struct Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value, std::less<>>;

struct Value {
    std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object> v;

    Value() noexcept : v(nullptr) {}
    Value(std::nullptr_t) noexcept : v(nullptr) {}
    Value(bool b) noexcept : v(b) {}
    Value(int n) noexcept : v(std::int64_t{n}) {}
    Value(long n) noexcept : v(static_cast<std::int64_t>(n)) {}
    Value(long long n) noexcept : v(static_cast<std::int64_t>(n)) {}
    Value(unsigned n) noexcept : v(static_cast<std::int64_t>(n)) {}
    // Counts beyond the int64 range cannot be whole numbers here; they are
    // kept as the nearest double rather than wrapped around.
    Value(unsigned long n) noexcept : Value(static_cast<unsigned long long>(n)) {}
    Value(unsigned long long n) noexcept {
        if (n <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
            v = static_cast<std::int64_t>(n);
        } else {
            v = static_cast<double>(n);
        }
    }
    Value(double d) noexcept : v(d) {}
    Value(const char* s) : v(std::string(s)) {}
    Value(std::string_view s) : v(std::string(s)) {}
    Value(std::string s) noexcept : v(std::move(s)) {}
    Value(Array a) noexcept : v(std::move(a)) {}
    Value(Object o) noexcept : v(std::move(o)) {}
    // Any other pointer would silently turn into a bool.
    template <class T>
    Value(const T*) = delete;

    // Copying, comparing and destroying walk nested values with a work list
    // rather than recursion: a request body may nest 10000 levels deep, and
    // one call frame per level would exhaust the stack.
    Value(const Value& other) : v(nullptr) { copyFrom(other); }
    Value(Value&&) noexcept = default;
    Value& operator=(const Value& other) {
        if (this != &other) {
            Value copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    Value& operator=(Value&&) noexcept = default;
    ~Value() { releaseNested(); }

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(v); }
    bool isBool() const { return std::holds_alternative<bool>(v); }
    bool isInt() const { return std::holds_alternative<std::int64_t>(v); }
    bool isDouble() const { return std::holds_alternative<double>(v); }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isString() const { return std::holds_alternative<std::string>(v); }
    bool isArray() const { return std::holds_alternative<Array>(v); }
    bool isObject() const { return std::holds_alternative<Object>(v); }

    // Reads of the wrong kind give that kind's empty value, so a caller that
    // only wants "the text, if it is text" needs no separate check.
    bool asBool() const {
        const bool* b = std::get_if<bool>(&v);
        return b != nullptr && *b;
    }
    // A double converts toward zero, as a Go int(f) conversion does; one out
    // of the int64 range (or not a number) reads as 0.
    std::int64_t asInt() const {
        if (const auto* n = std::get_if<std::int64_t>(&v)) return *n;
        if (const auto* d = std::get_if<double>(&v)) {
            if (std::isfinite(*d) && *d > -9223372036854775808.0 && *d < 9223372036854775808.0) {
                return static_cast<std::int64_t>(*d);
            }
        }
        return 0;
    }
    double asDouble() const {
        if (const auto* d = std::get_if<double>(&v)) return *d;
        if (const auto* n = std::get_if<std::int64_t>(&v)) return static_cast<double>(*n);
        return 0.0;
    }
    const std::string& asString() const {
        static const std::string empty;
        const auto* s = std::get_if<std::string>(&v);
        return s != nullptr ? *s : empty;
    }
    const Array& asArray() const {
        static const Array empty;
        const auto* a = std::get_if<Array>(&v);
        return a != nullptr ? *a : empty;
    }
    const Object& asObject() const {
        static const Object empty;
        const auto* o = std::get_if<Object>(&v);
        return o != nullptr ? *o : empty;
    }

    template <class T>
    T* getIf() noexcept {
        return std::get_if<T>(&v);
    }
    template <class T>
    const T* getIf() const noexcept {
        return std::get_if<T>(&v);
    }

    // The member named `key` when this is an object holding one.
    const Value* find(std::string_view key) const {
        const auto* o = std::get_if<Object>(&v);
        if (o == nullptr) return nullptr;
        auto it = o->find(key);
        return it != o->end() ? &it->second : nullptr;
    }

    // Deep comparison; an int and a double of equal value differ.
    bool operator==(const Value& other) const {
        std::vector<std::pair<const Value*, const Value*>> work{{this, &other}};
        while (!work.empty()) {
            const auto [a, b] = work.back();
            work.pop_back();
            if (a->v.index() != b->v.index()) return false;
            if (const auto* aa = std::get_if<Array>(&a->v)) {
                const auto& ba = std::get<Array>(b->v);
                if (aa->size() != ba.size()) return false;
                for (std::size_t i = 0; i < aa->size(); ++i) work.emplace_back(&(*aa)[i], &ba[i]);
            } else if (const auto* ao = std::get_if<Object>(&a->v)) {
                const auto& bo = std::get<Object>(b->v);
                if (ao->size() != bo.size()) return false;
                for (auto i = ao->begin(), j = bo.begin(); i != ao->end(); ++i, ++j) {
                    if (i->first != j->first) return false;
                    work.emplace_back(&i->second, &j->second);
                }
            } else if (!scalarEqual(*a, *b)) {
                return false;
            }
        }
        return true;
    }

private:
    static bool scalarEqual(const Value& a, const Value& b) {
        if (const auto* x = std::get_if<bool>(&a.v)) return *x == std::get<bool>(b.v);
        if (const auto* x = std::get_if<std::int64_t>(&a.v)) return *x == std::get<std::int64_t>(b.v);
        if (const auto* x = std::get_if<double>(&a.v)) return *x == std::get<double>(b.v);
        if (const auto* x = std::get_if<std::string>(&a.v)) return *x == std::get<std::string>(b.v);
        return true;  // both null
    }

    void copyFrom(const Value& other) {
        // Each container is created at its full size first, so pointers to
        // its elements stay valid while they wait on the work list.
        std::vector<std::pair<const Value*, Value*>> work{{&other, this}};
        while (!work.empty()) {
            const auto [from, to] = work.back();
            work.pop_back();
            if (const auto* a = std::get_if<Array>(&from->v)) {
                Array& copy = to->v.emplace<Array>(a->size());
                for (std::size_t i = 0; i < a->size(); ++i) work.emplace_back(&(*a)[i], &copy[i]);
            } else if (const auto* o = std::get_if<Object>(&from->v)) {
                Object& copy = to->v.emplace<Object>();
                for (const auto& [key, member] : *o) {
                    auto slot = copy.emplace_hint(copy.end(), key, Value());
                    work.emplace_back(&member, &slot->second);
                }
            } else if (const auto* b = std::get_if<bool>(&from->v)) {
                to->v = *b;
            } else if (const auto* n = std::get_if<std::int64_t>(&from->v)) {
                to->v = *n;
            } else if (const auto* d = std::get_if<double>(&from->v)) {
                to->v = *d;
            } else if (const auto* s = std::get_if<std::string>(&from->v)) {
                to->v = *s;
            } else {
                to->v = nullptr;
            }
        }
    }

    // Unhooks nested containers onto a work list so that no destructor
    // below this one has nested containers of its own to destroy.
    void releaseNested() noexcept {
        if (!hasNestedContainer(*this)) return;
        std::vector<Value> pending;
        detachChildren(*this, pending);
        while (!pending.empty()) {
            Value current = std::move(pending.back());
            pending.pop_back();
            detachChildren(current, pending);
        }
    }

    static bool isNonEmptyContainer(const Value& value) noexcept {
        if (const auto* a = std::get_if<Array>(&value.v)) return !a->empty();
        if (const auto* o = std::get_if<Object>(&value.v)) return !o->empty();
        return false;
    }

    static bool hasNestedContainer(const Value& value) noexcept {
        if (const auto* a = std::get_if<Array>(&value.v)) {
            for (const Value& child : *a) {
                if (isNonEmptyContainer(child)) return true;
            }
        } else if (const auto* o = std::get_if<Object>(&value.v)) {
            for (const auto& member : *o) {
                if (isNonEmptyContainer(member.second)) return true;
            }
        }
        return false;
    }

    static void detachChildren(Value& value, std::vector<Value>& pending) noexcept {
        auto take = [&pending](Value& child) {
            if (isNonEmptyContainer(child)) {
                pending.push_back(std::move(child));
                child.v = nullptr;
            }
        };
        if (auto* a = std::get_if<Array>(&value.v)) {
            for (Value& child : *a) take(child);
        } else if (auto* o = std::get_if<Object>(&value.v)) {
            for (auto& member : *o) take(member.second);
        }
    }
};

}  // namespace vellumo::json

namespace vellumo {
using jmap = json::Object;
}  // namespace vellumo
