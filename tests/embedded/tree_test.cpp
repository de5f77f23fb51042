/*
 * Checks the compile-time tree against a small table: which paths count as valid, that find
 * returns only files, that directories exist only as leading parts of file names, and that a
 * listing gives each direct child once, in byte order. An empty table still has its root directory
 * "." and nothing else.
 */
#include "embedded/tree.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vellumo::embedded {
namespace {

// Sorted byte by byte, as the generator writes them: "a-b" < "a.txt" < "a/".
constexpr EmbeddedFile sample[] = {
    {"app/a-b/c.txt", "c"},
    {"app/a.txt", "a"},
    {"app/a/b.txt", "b"},
    {"app/a/deep/x.js", "x"},
    {"app/desktop.html", "<html>"},
    {"app/empty", ""},
    {"apple.txt", "not below app/"},
    {"site/index.html", "site"},
};
// The tree is a constant built over the table, so the sample is written already in byte order.
constexpr Tree tree{sample};

// Flattens a listing to name and directory-flag pairs. A path that cannot be listed gives an empty
// vector, the same as an empty directory, so the failure checks call list directly.
std::vector<std::pair<std::string, bool>> entries(std::string_view dir) {
    std::vector<std::pair<std::string, bool>> out;
    if (auto listed = tree.list(dir)) {
        for (const DirEntry& e : *listed) out.emplace_back(std::string(e.name), e.directory);
    }
    return out;
}

TEST(EmbeddedTree, ValidPaths) {
    const std::pair<std::string_view, bool> cases[] = {
        {".", true},
        {"app", true},
        {"app/desktop.html", true},
        {"a\\b:c", true},  // ordinary characters, not separators
        {"ünïcødé", true},
        {"", false},
        {"/app", false},
        {"app/", false},
        {"app//x", false},
        {"./app", false},
        {"app/.", false},
        {"app/..", false},
        {"app/../site", false},
        {"..", false},
        {"\xff", false},
        {"\xc0\xaf", false},          // overlong "/"
        {"\xed\xa0\x80", false},      // a surrogate
        {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
        {"caf\xc3", false},           // cut short
    };
    for (const auto& [path, valid] : cases) EXPECT_EQ(validPath(path), valid) << path;
}

TEST(EmbeddedTree, FindsFilesOnly) {
    const EmbeddedFile* page = tree.find("app/desktop.html");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->bytes, "<html>");
    ASSERT_NE(tree.find("app/empty"), nullptr);
    EXPECT_EQ(tree.find("app/empty")->bytes, "");
    EXPECT_EQ(tree.find("app/a/deep/x.js")->bytes, "x");

    // find matches only exact clean file names. Directories, case changes and other spellings of a
    // real file all miss.
    for (std::string_view missing : {"app", "app/a", ".", "app/desktop", "app/desktop.html/", "app/./desktop.html",
                                     "app//desktop.html", "app/a/../desktop.html", "/app/desktop.html",
                                     "APP/desktop.html", "", "zzz"}) {
        EXPECT_EQ(tree.find(missing), nullptr) << missing;
    }
}

TEST(EmbeddedTree, DirectoriesExistThroughTheirFiles) {
    for (std::string_view dir : {".", "app", "app/a", "app/a/deep", "app/a-b", "site"})
        EXPECT_TRUE(tree.isDirectory(dir)) << dir;
    // "ap" is a prefix of names, "app/a.txt" a file, "app/" not a clean path.
    for (std::string_view not_dir : {"ap", "app/a.txt", "app/", "app/a/deep/x.js", "apple", "zzz", "", "app/d"})
        EXPECT_FALSE(tree.isDirectory(not_dir)) << not_dir;
}

TEST(EmbeddedTree, ListsEachDirectorySortedByName) {
    using List = std::vector<std::pair<std::string, bool>>;
    // "apple.txt" sits at the root beside "app". It does not fall inside "app", although "app"
    // begins its name.
    EXPECT_EQ(entries("."), (List{{"app", true}, {"apple.txt", false}, {"site", true}}));
    // "a" appears once although three files lie below it. The order "a", "a-b", "a.txt" is byte
    // order on the listed names.
    EXPECT_EQ(entries("app"), (List{{"a", true},
                                    {"a-b", true},
                                    {"a.txt", false},
                                    {"desktop.html", false},
                                    {"empty", false}}));
    EXPECT_EQ(entries("app/a"), (List{{"b.txt", false}, {"deep", true}}));
    EXPECT_FALSE(tree.list("app/a.txt"));
    EXPECT_FALSE(tree.list("app/none"));
    EXPECT_FALSE(tree.list("app/"));
}

TEST(EmbeddedTree, AnEmptyTreeHasOnlyItsRoot) {
    // An empty span of files.
    constexpr Tree empty{std::span<const EmbeddedFile>()};
    EXPECT_TRUE(empty.isDirectory("."));
    ASSERT_TRUE(empty.list("."));
    EXPECT_TRUE(empty.list(".")->empty());
    EXPECT_FALSE(empty.isDirectory("app"));
    EXPECT_EQ(empty.find("app/desktop.html"), nullptr);
}

}  // namespace
}  // namespace vellumo::embedded
