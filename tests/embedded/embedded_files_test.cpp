// The tree compiled into the program is exactly what its folders hold now:
// app/ from the sources and site/ as the build generated it (names starting
// with "." left out).

#include "embedded/embedded_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/scratch.h"

namespace vellumo::embedded {
namespace {

namespace fs = std::filesystem;

// Walks both folders on disk and keys each file as "root/relative path" with forward slashes, the
// same form the compiled table uses. A folder that does not exist adds nothing.
std::map<std::string, std::string> sourceFiles() {
    std::map<std::string, std::string> files;
    const std::pair<std::string, fs::path> roots[] = {{"app", fs::path(VELLUMO_SOURCE_DIR) / "app"},
                                                       {"site", fs::path(VELLUMO_SITE_TREE)}};
    for (const auto& [root, dir] : roots) {
        if (!fs::is_directory(dir)) continue;
        for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
            if (it->path().filename().string().starts_with(".")) {
                // A dot-named directory is not entered, so nothing below it is collected either.
                if (it->is_directory()) it.disable_recursion_pending();
                continue;
            }
            // Only regular files are keys. Directories show up only through the files inside them.
            if (!it->is_regular_file()) continue;
            files[root + "/" + it->path().lexically_relative(dir).generic_string()] =
                testing::readFile(it->path().string());
        }
    }
    return files;
}

TEST(EmbeddedFiles, MatchTheSourceFolders) {
    std::map<std::string, std::string> compiled;
    for (const EmbeddedFile& file : embeddedFiles().files()) compiled[std::string(file.name)] = file.bytes;
    const std::map<std::string, std::string> source = sourceFiles();

    // The sorted name lists are compared first, so an added or missing file fails once with both
    // lists shown, before any byte checks.
    std::vector<std::string> compiledNames;
    std::vector<std::string> sourceNames;
    for (const auto& entry : compiled) compiledNames.push_back(entry.first);
    for (const auto& entry : source) sourceNames.push_back(entry.first);
    ASSERT_EQ(compiledNames, sourceNames) << "rebuild after changing app/ or site/";
    for (const auto& [name, bytes] : source) EXPECT_TRUE(compiled[name] == bytes) << name << " differs";

    // findEmbedded must resolve every expected name to an entry that carries exactly that name.
    for (const auto& [name, bytes] : source) {
        const EmbeddedFile* found = findEmbedded(name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->name, name);
    }
}

}  // namespace
}  // namespace vellumo::embedded
