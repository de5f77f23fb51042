// embed-files: turns folders into a compiled-in file tree. It writes an
// assembler file that pulls every file in with .incbin, so the bytes never
// pass through the C++ compiler (a few megabytes of images would otherwise
// cost minutes), and a C++ index of sorted names, sizes and addresses that
// embedded::Tree reads.
//
//   embed-files --symbol PREFIX --function NS::NAME --asm OUT.S --index OUT.cpp
//               [--inputs TEXT] ROOT=DIR...
//
// Each ROOT names a top-level directory of the tree, filled from DIR; a
// missing DIR gives an empty root. Names starting with "." are left out
// (editor and system droppings). A name the tree could not serve, or a file
// that is neither regular nor a link to one, stops the build. No time stamp
// or other varying text is written: the same input gives the same output.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Input {
    std::string name;  // path in the tree
    std::string path;  // where the bytes are, absolute
    std::uintmax_t size = 0;
};

struct Options {
    std::string symbol;
    std::string function;
    std::string asmOut;
    std::string indexOut;
    std::string inputs;
    std::vector<std::pair<std::string, std::string>> roots;
};

bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        if (c < 0x80) {
            length = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
        }
        if (length == 0 || s.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            unsigned char low = 0x80;
            unsigned char high = 0xBF;
            if (k == 1 && c == 0xE0) low = 0xA0;
            if (k == 1 && c == 0xED) high = 0x9F;
            if (k == 1 && c == 0xF0) low = 0x90;
            if (k == 1 && c == 0xF4) high = 0x8F;
            if (next < low || next > high) return false;
        }
        i += length;
    }
    return true;
}

// Names reach the index as C++ literals and the HTTP layer as paths: control
// characters have no place there, and a backslash reads as a separator on
// Windows.
void checkName(const std::string& name, const std::string& where) {
    if (!validUtf8(name)) throw Failure(where + ": name is not UTF-8");
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) throw Failure(where + ": name contains a control character");
        if (c == '\\') throw Failure(where + ": name contains a backslash");
    }
}

void collect(const std::string& root, const fs::path& dir, std::vector<Input>& out) {
    std::error_code error;
    const fs::file_status top = fs::status(dir, error);
    if (!fs::exists(top)) return;
    if (!fs::is_directory(top)) throw Failure(dir.string() + ": not a directory");

    const fs::path base = fs::absolute(dir).lexically_normal();
    for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        const std::string element = path.filename().string();
        if (element.starts_with(".")) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        const std::string relative = path.lexically_relative(base).generic_string();
        checkName(relative, path.string());
        if (it->is_symlink() && it->is_directory())
            throw Failure(path.string() + ": links to directories are not followed");
        if (it->is_directory()) continue;
        if (!it->is_regular_file()) throw Failure(path.string() + ": not a regular file");
        out.push_back({root + "/" + relative, path.generic_string(), it->file_size()});
    }
}

// A C++ string literal; every byte that is not plain printable ASCII as a
// three-digit octal escape, which cannot run into the next character.
std::string cppLiteral(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03o", u);
            out += escaped;
        }
    }
    return out + "\"";
}

// A string for the assembler, whose escapes are those of C.
std::string asmLiteral(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            throw Failure(std::string(s) + ": path contains a control character");
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '?') {
            // The file is preprocessed first, which would warn of trigraphs.
            out += "\\077";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string asmText(const Options& options, const std::vector<Input>& inputs) {
    std::ostringstream s;
    s << "/* Generated by embed-files; do not edit. */\n"
         "#if defined(__APPLE__)\n"
         "#define VELLUMO_EMBED_SECTION .const\n"
         "#elif defined(_WIN32)\n"
         "#define VELLUMO_EMBED_SECTION .section .rdata, \"dr\"\n"
         "#else\n"
         "#define VELLUMO_EMBED_SECTION .section .rodata\n"
         "#endif\n"
         // The C names the index declares, as the assembler sees them:
         // Mach-O and 32-bit Windows put an underscore in front.
         "#if defined(__APPLE__) || (defined(_WIN32) && defined(__i386__))\n"
         "#define VELLUMO_EMBED_SYMBOL(name) _##name\n"
         "#else\n"
         "#define VELLUMO_EMBED_SYMBOL(name) name\n"
         "#endif\n\n";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string symbol = "VELLUMO_EMBED_SYMBOL(" + options.symbol + "_" + std::to_string(i) + ")";
        s << "/* " << i << ": " << inputs[i].size << " bytes */\n"
          << "\tVELLUMO_EMBED_SECTION\n"
          << "\t.balign 16\n"
          << "\t.globl " << symbol << "\n"
          << "#if defined(__ELF__)\n"
          << "\t.hidden " << symbol << "\n"
          << "\t.type " << symbol << ", %object\n"
          << "#endif\n"
          << symbol << ":\n"
          << "\t.incbin " << asmLiteral(inputs[i].path) << "\n"
          // A terminating zero costs one byte and lets the bytes be used as
          // a C string.
          << "\t.byte 0\n"
          // The index holds the size seen here; a file rewritten since
          // would be served cut short or run into its neighbour.
          << "\t.if . - " << symbol << " != " << inputs[i].size << " + 1\n"
          << "\t.error " << asmLiteral(inputs[i].path + " changed during the build; build again") << "\n"
          << "\t.endif\n"
          << "#if defined(__ELF__)\n"
          << "\t.size " << symbol << ", . - " << symbol << "\n"
          << "#endif\n";
    }
    s << "\n#if defined(__ELF__)\n"
         "\t.section .note.GNU-stack, \"\", %progbits\n"
         "#endif\n";
    return s.str();
}

std::string indexText(const Options& options, const std::vector<Input>& inputs) {
    const std::size_t split = options.function.rfind("::");
    const std::string space = split == std::string::npos ? std::string() : options.function.substr(0, split);
    const std::string function = split == std::string::npos ? options.function : options.function.substr(split + 2);

    std::ostringstream s;
    s << "// Generated by embed-files; do not edit.\n";
    if (!options.inputs.empty()) s << "// Inputs: " << options.inputs << "\n";
    s << "\n#include <span>\n\n#include \"embedded/tree.h\"\n\n";
    if (!inputs.empty()) {
        s << "extern \"C\" {\n";
        for (std::size_t i = 0; i < inputs.size(); ++i)
            s << "extern const char " << options.symbol << "_" << i << "[];\n";
        s << "}\n\n";
    }
    if (!space.empty()) s << "namespace " << space << " {\n\n";
    s << "const ::vellumo::embedded::Tree& " << function << "();\n\n"
      << "const ::vellumo::embedded::Tree& " << function << "() {\n"
      << "    using ::vellumo::embedded::EmbeddedFile;\n"
      << "    using ::vellumo::embedded::Tree;\n";
    if (inputs.empty()) {
        s << "    static constexpr Tree tree{std::span<const EmbeddedFile>()};\n";
    } else {
        s << "    static constexpr EmbeddedFile table[] = {\n";
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            s << "        {" << cppLiteral(inputs[i].name) << ", {" << options.symbol << "_" << i << ", "
              << inputs[i].size << "u}},\n";
        }
        s << "    };\n"
          << "    static constexpr Tree tree{std::span<const EmbeddedFile>(table)};\n";
    }
    s << "    return tree;\n"
      << "}\n";
    if (!space.empty()) s << "\n}  // namespace " << space << "\n";
    return s.str();
}

void writeText(const std::string& path, const std::string& text) {
    const fs::path target(path);
    if (target.has_parent_path()) fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw Failure(path + ": cannot write");
}

bool validIdentifier(std::string_view s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw Failure(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--symbol") {
            options.symbol = value();
        } else if (arg == "--function") {
            options.function = value();
        } else if (arg == "--asm") {
            options.asmOut = value();
        } else if (arg == "--index") {
            options.indexOut = value();
        } else if (arg == "--inputs") {
            options.inputs = value();
        } else if (arg.starts_with("--")) {
            throw Failure("unknown option " + arg);
        } else {
            const std::size_t equals = arg.find('=');
            if (equals == std::string::npos) throw Failure("expected ROOT=DIR, got " + arg);
            const std::string root = arg.substr(0, equals);
            if (root.empty() || root == "." || root == ".." || root.find_first_of("/\\") != std::string::npos)
                throw Failure("bad root name " + root);
            checkName(root, arg);
            options.roots.emplace_back(root, arg.substr(equals + 1));
        }
    }
    if (!validIdentifier(options.symbol)) throw Failure("--symbol needs a C identifier");
    if (options.function.empty()) throw Failure("--function is required");
    if (options.asmOut.empty() || options.indexOut.empty()) throw Failure("--asm and --index are required");
    if (options.inputs.find('\n') != std::string::npos) throw Failure("--inputs must be one line");
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parse(argc, argv);
        std::vector<Input> inputs;
        for (const auto& [root, dir] : options.roots) collect(root, dir, inputs);
        std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.name < b.name; });
        for (std::size_t i = 1; i < inputs.size(); ++i) {
            if (inputs[i].name == inputs[i - 1].name) throw Failure(inputs[i].name + ": given twice");
        }
        writeText(options.asmOut, asmText(options, inputs));
        writeText(options.indexOut, indexText(options, inputs));
    } catch (const std::exception& e) {
        std::cerr << "embed-files: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
