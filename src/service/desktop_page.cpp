#include "service/desktop_page.h"

#include <string>

#include "http/content.h"
#include "http/replies.h"
#include "json/reply.h"

namespace vellumo::service {
namespace {

constexpr std::string_view pageName = "app/desktop.html";
constexpr std::string_view placeholder = "{{TOKEN}}";
constexpr std::string_view subtree = "/desktop/";

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at; (at = text.find(from)) != std::string_view::npos;) {
        out.append(text.substr(0, at));
        out.append(to);
        text.remove_prefix(at + from.size());
    }
    out.append(text);
    return out;
}

// The extension of the last element of `name`, dot included; a backslash
// ends an element as well as a slash does.
std::string_view extensionOf(std::string_view name) {
    for (std::size_t i = name.size(); i-- > 0;) {
        if (name[i] == '/' || name[i] == '\\') break;
        if (name[i] == '.') return name.substr(i);
    }
    return {};
}

}  // namespace

void desktopPage(http::ResponseWriter& w, http::Request&, std::string_view accessToken, const embedded::Tree& files) {
    const embedded::EmbeddedFile* page = files.find(pageName);
    if (!page) {
        errOut(w, 500, "open " + std::string(pageName) + ": file does not exist");
        return;
    }
    // Substituted on every request: the text is small, and the template
    // stays shared, read-only data.
    const std::string text = replaceAll(page->bytes, placeholder, accessToken);
    http::Headers& h = w.header();
    h.set("Content-Type", "text/html; charset=utf-8");
    h.set("Cache-Control", "no-store");
    w.writeHeader(200);
    // A failed write means the client is gone.
    static_cast<void>(w.write(text));
}

void staticApp(http::ResponseWriter& w, http::Request& r, std::string_view accessToken, const embedded::Tree& files) {
    std::string_view name = r.path;
    if (name.starts_with(subtree)) name.remove_prefix(subtree.size());
    if (name.empty()) {
        desktopPage(w, r, accessToken, files);
        return;
    }
    // The tree refuses "..", empty elements and directories, so nothing
    // outside "app/" and nothing but a file can come back.
    const embedded::EmbeddedFile* file = files.find("app/" + std::string(name));
    if (!file) {
        http::notFound(w, r);
        return;
    }
    http::Headers& h = w.header();
    if (std::string_view type = http::mediaTypeByExtension(extensionOf(name)); !type.empty()) {
        h.set("Content-Type", std::string(type));
    } else if (!file->bytes.empty()) {
        // The reply writer sends no type of its own, so the one a browser
        // would guess from the first bytes is named here.
        h.set("Content-Type", std::string(http::detectContentType(file->bytes)));
    }
    h.set("Cache-Control", "no-store");
    w.writeHeader(200);
    // Written from the compiled-in bytes themselves; no copy is made here.
    static_cast<void>(w.write(file->bytes));
}

}  // namespace vellumo::service
