#pragma once
// Character rules of address syntax shared by the parser and the redirect
// writer, which must agree on what a well-formed address is.

#include <string_view>

namespace vellumo::http::urlSyntax {

bool isHex(char c);
// A control character or DEL anywhere in `s`.
bool containsControl(std::string_view s);
// Only the bytes a userinfo part may hold unescaped.
bool validUserinfo(std::string_view s);

}  // namespace vellumo::http::urlSyntax
