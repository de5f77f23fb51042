// The generator end to end: it runs on a folder made here, and what it
// writes is assembled and compiled with the project's own compiler into a
// small program that prints the tree back.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/scratch.h"

namespace vellumo::embedded {
namespace {

namespace fs = std::filesystem;
using vellumo::testing::readFile;
using vellumo::testing::ScratchDir;
using vellumo::testing::writeFile;

using Files = std::vector<std::pair<std::string, std::string>>;

// For each file the dump prints the name, a NUL, the size in decimal, a NUL and the bytes. It then
// prints 'z' if the byte just past the data is zero and '!' if it is not, which checks that every
// embedded file ends in a terminating zero.
constexpr const char* dumpSource = R"(#include <cstdio>
#include "embedded/tree.h"
namespace fixture { const vellumo::embedded::Tree& files(); }
int main() {
    for (const auto& f : fixture::files().files()) {
        std::fwrite(f.name.data(), 1, f.name.size(), stdout);
        std::fputc(0, stdout);
        std::printf("%zu", f.bytes.size());
        std::fputc(0, stdout);
        std::fwrite(f.bytes.data(), 1, f.bytes.size(), stdout);
        std::fputc(f.bytes.data()[f.bytes.size()] == 0 ? 'z' : '!', stdout);
    }
}
)";

// Turns a status into text for failure messages.
std::string statusText(const Status& status) { return status.ok() ? "ok" : status.error().message; }

// Runs the generator with a fixed symbol and accessor name, writes the assembly and index into
// outDir, and appends each "name=folder" root after the options.
platform::ProcessResult generate(const std::string& outDir, const std::vector<std::string>& roots) {
    std::vector<std::string> args = {"--symbol", "fixture_tree", "--function", "fixture::files",
                                     "--asm",    outDir + "/tree.S", "--index", outDir + "/tree.cpp"};
    args.insert(args.end(), roots.begin(), roots.end());
    return platform::runProcess(VELLUMO_EMBED_FILES, args, platform::Output::Capture);
}

// Compiles the generated pair with a program that prints the tree, runs
// it, and reads the tree back.
Files compileAndDump(const std::string& outDir) {
    writeFile(outDir + "/dump.cpp", dumpSource);
    const std::string source = VELLUMO_SOURCE_DIR;
    // The generated assembly, its index, the dump program and the tree's own source are linked
    // into one program.
    platform::ProcessResult built = platform::runProcess(
        VELLUMO_CXX_COMPILER,
        // The flags of our own build: a warning in generated code breaks it.
        {"-std=c++20", "-Wall", "-Wextra", "-Wpedantic", "-Wshadow", "-Werror", "-I" + source + "/src",
         outDir + "/tree.S", outDir + "/tree.cpp", outDir + "/dump.cpp", source + "/src/embedded/tree.cpp", "-o",
         outDir + "/dump"},
        platform::Output::Capture);
    EXPECT_TRUE(built.status.ok()) << statusText(built.status) << "\n" << built.output;
    // The failed expectation above already records the error, so an empty list is returned instead
    // of running a program that was never built.
    if (!built.status.ok()) return {};

    platform::ProcessResult dumped = platform::runProcess(outDir + "/dump", {}, platform::Output::Capture);
    EXPECT_TRUE(dumped.status.ok()) << statusText(dumped.status);
    Files files;
    const std::string& out = dumped.output;
    // Example: the output "a\0" "1\0" "xz" gives nameEnd 1, sizeEnd 3 and size 1. The body is "x"
    // at offset 4, at moves to 5 where the 'z' is checked, and then to 6.
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t nameEnd = out.find('\0', at);
        const std::size_t sizeEnd = out.find('\0', nameEnd + 1);
        // A NUL that never comes means the output was cut short. Parsing stops instead of reading
        // past it.
        if (nameEnd == std::string::npos || sizeEnd == std::string::npos) {
            ADD_FAILURE() << "malformed dump";
            break;
        }
        const std::size_t size = std::stoul(out.substr(nameEnd + 1, sizeEnd - nameEnd - 1));
        files.emplace_back(out.substr(at, nameEnd - at), out.substr(sizeEnd + 1, size));
        at = sizeEnd + 1 + size;
        // at() throws instead of reading past the end if the output ends before the marker byte.
        EXPECT_EQ(out.at(at), 'z') << "no terminating zero after " << files.back().first;
        ++at;
    }
    return files;
}

// Every byte value from 0 to 255, three times over, 768 bytes in all. This covers NUL and bytes
// that are not valid text.
std::string allBytes() {
    std::string bytes;
    for (int round = 0; round < 3; ++round) {
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    }
    return bytes;
}

// Several megabytes, as site images come, with no pattern a fault could hide in.
std::string largeNoise() {
    // 3 MiB plus 17 bytes, so the length does not fall on a round boundary.
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (char& c : bytes) {
        // Each byte is the top 8 bits of a 64-bit multiply-add step. The content is the same on
        // every run, yet neighbouring bytes show no simple pattern.
        state = state * 6364136223846793005u + 1442695040888963407u;
        c = static_cast<char>(state >> 56);
    }
    return bytes;
}

TEST(EmbedFiles, CompiledTreeHoldsEveryFileByteForByte) {
    ScratchDir scratch;
    // Quotes, a backslash and a space in the folder's own path reach the
    // assembler as part of every .incbin path.
    const std::string root = scratch / "src \"q\" \\ dir";
    const std::map<std::string, std::string> kept = {
        {"plain.txt", "hello\n"},
        {"all-bytes.bin", allBytes()},
        {"large.bin", largeNoise()},
        {"empty", ""},
        {"with space/\xc3\xbc" "n\xc3\xaf" "c\xc3\xb8" "d\xc3\xa9 name.css", "body{}"},
        {"quote\"and'apostrophe.txt", "q"},
        {"trigraph?\?=.txt", "t"},
        {"a.txt", "a"},
        {"a/b.txt", "b"},
        {"a-b/c.txt", "c"},
        {"deep/er/est/file.js", "js"},
        {"_underscore.txt", "kept"},
    };
    for (const auto& [name, bytes] : kept) writeFile(root + "/" + name, bytes);
    // Names that begin with "." are left out at any depth, whether they are files or folders.
    for (const std::string hidden : {".hidden", ".git/config", "deep/.DS_Store", "deep/.cache/x.txt"})
        writeFile(root + "/" + hidden, "left out");
    // The link to a file is expected in the tree as an ordinary entry that holds its target's
    // contents.
    fs::create_symlink(root + "/plain.txt", root + "/link.txt");

    const std::string out = scratch / "out";
    // The second root names a folder that was never created. Generation must still succeed, and
    // that root contributes no files.
    platform::ProcessResult generated = generate(out, {"r=" + root, "gone=" + (scratch / "missing")});
    ASSERT_TRUE(generated.status.ok()) << statusText(generated.status) << "\n" << generated.output;

    Files expected;
    std::map<std::string, std::string> sorted;
    // The map orders the "r/"-prefixed names byte by byte, which is the order the dump is expected
    // to print them in.
    for (const auto& [name, bytes] : kept) sorted["r/" + name] = bytes;
    sorted["r/link.txt"] = "hello\n";
    for (const auto& [name, bytes] : sorted) expected.emplace_back(name, bytes);

    const Files dumped = compileAndDump(out);
    ASSERT_EQ(dumped.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(dumped[i].first, expected[i].first);
        EXPECT_TRUE(dumped[i].second == expected[i].second) << expected[i].first << " differs";
    }

    // The same folder gives the same text: nothing varying, such as a time,
    // is written.
    const std::string again = scratch / "again";
    // Generating again into a different folder must give byte-identical files.
    ASSERT_TRUE(generate(again, {"r=" + root, "gone=" + (scratch / "missing")}).status.ok());
    EXPECT_EQ(readFile(out + "/tree.S"), readFile(again + "/tree.S"));
    EXPECT_EQ(readFile(out + "/tree.cpp"), readFile(again + "/tree.cpp"));
}

// A missing root and an empty one both yield a tree with no files. The generated code must still
// compile and link.
TEST(EmbedFiles, MissingFoldersGiveAnEmptyTree) {
    ScratchDir scratch;
    fs::create_directories(scratch / "empty");
    const std::string out = scratch / "out";
    platform::ProcessResult generated = generate(out, {"app=" + (scratch / "missing"), "site=" + (scratch / "empty")});
    ASSERT_TRUE(generated.status.ok()) << generated.output;
    EXPECT_TRUE(compileAndDump(out).empty());
}

TEST(EmbedFiles, RefusesWhatTheTreeCannotHold) {
    // Each case adds one entry the generator must refuse next to a valid file. It also gives a
    // phrase that the generator's output must contain.
    struct Case {
        const char* what;
        void (*make)(const std::string& root);
        const char* message;
    };
    const Case cases[] = {
        {"line break in a name", [](const std::string& root) { writeFile(root + "/bad\nname", "x"); },
         "control character"},
        {"backslash in a name", [](const std::string& root) { writeFile(root + "/back\\slash", "x"); }, "backslash"},
        {"name that is not UTF-8", [](const std::string& root) { writeFile(root + "/caf\xe9.txt", "x"); },
         "not UTF-8"},
        {"named pipe", [](const std::string& root) { ::mkfifo((root + "/pipe").c_str(), 0600); },
         "not a regular file"},
        {"link to a directory",
         [](const std::string& root) {
             fs::create_directories(root + "/real");
             fs::create_directory_symlink(root + "/real", root + "/alias");
         },
         "links to directories"},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        const std::string root = scratch / "root";
        fs::create_directories(root);
        writeFile(root + "/fine.txt", "fine");
        c.make(root);
        // Each run has only this one root, so a failure belongs to that case alone.
        platform::ProcessResult generated = generate(scratch / "out", {"app=" + root});
        EXPECT_FALSE(generated.status.ok()) << c.what;
        EXPECT_NE(generated.output.find(c.message), std::string::npos) << c.what << ": " << generated.output;
    }

    // A root that exists but is a plain file is refused, unlike a root that does not exist at all.
    ScratchDir scratch;
    writeFile(scratch / "file", "not a folder");
    platform::ProcessResult generated = generate(scratch / "out", {"app=" + (scratch / "file")});
    EXPECT_FALSE(generated.status.ok());
    EXPECT_NE(generated.output.find("not a directory"), std::string::npos) << generated.output;
}

}  // namespace
}  // namespace vellumo::embedded
