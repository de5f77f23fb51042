/*
 * Serves the website from a folder inside the compiled-in file tree. EmbeddedFolder maps each
 * requested name to a path under `root` in that tree, so http::serveTree can open, test and list
 * it. The handler holds the folder through a shared pointer, so every copy of the handler uses one
 * instance.
 */
#include "service/site.h"

#include <memory>
#include <string>
#include <vector>

#include "http/file_tree.h"

namespace vellumo::service {
namespace {

class EmbeddedFolder final : public http::FileTree {
public:
    // Keeps only a reference to `files`, so the tree must outlive the folder and every handler
    // that holds it.
    EmbeddedFolder(const embedded::Tree& files, std::string_view root) : files_(files), root_(root) {}

    std::unique_ptr<http::Content> openFile(std::string_view name) const override {
        const embedded::EmbeddedFile* file = files_.find(inRoot(name));
        // A name absent from the tree gives nullptr rather than an error.
        if (!file) return nullptr;
        return std::make_unique<http::MemoryContent>(file->bytes);
    }

    bool isDirectory(std::string_view name) const override { return files_.isDirectory(inRoot(name)); }

    std::vector<std::string> list(std::string_view name) const override {
        std::vector<std::string> names;
        if (auto entries = files_.list(inRoot(name))) {
            for (const embedded::DirEntry& entry : *entries) {
                names.emplace_back(entry.name);
                // Directory names get a trailing '/', so a listing can tell them from files.
                if (entry.directory) names.back() += '/';
            }
        }
        return names;
    }

private:
    std::string inRoot(std::string_view name) const {
        // "." stands for the root itself. Any other name is appended, so with root "site",
        // "css/a.css" becomes "site/css/a.css".
        return name == "." ? root_ : root_ + "/" + std::string(name);
    }

    const embedded::Tree& files_;
    std::string root_;
};

}  // namespace

http::Handler siteHandler(const embedded::Tree& files, std::string_view root) {
    auto folder = std::make_shared<const EmbeddedFolder>(files, root);
    return [folder](http::ResponseWriter& w, http::Request& r) { http::serveTree(w, r, *folder); };
}

}  // namespace vellumo::service
