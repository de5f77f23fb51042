#pragma once
// A PATH made of one scratch directory, holding links to real tools and
// small fake programs, for the length of one test.

#include <gtest/gtest.h>

#include <map>

#include "../platform/scratch.h"
#include "platform/process.h"

namespace vellumo::testing {

class FakePath {
public:
    FakePath() : path_("PATH", bin()) { std::filesystem::create_directory(bin()); }

    std::string bin() const { return dir_ / "bin"; }
    std::string file(const std::string& name) const { return dir_ / name; }

    // Links the real `name`, found on the PATH we started with; empty when
    // this machine does not have it.
    std::string linkReal(const std::string& name) {
        if (!real_.count(name)) return "";
        std::string link = bin() + "/" + name;
        std::filesystem::create_symlink(real_.at(name), link);
        return link;
    }

    std::string fake(const std::string& name, const std::string& body) {
        // Writing through a link made by linkReal would replace the real tool.
        std::filesystem::remove(bin() + "/" + name);
        return writeScript(bin() + "/" + name, body);
    }

private:
    static std::map<std::string, std::string> realTools() {
        std::map<std::string, std::string> found;
        for (const char* name : {"qpdf", "pdfinfo"}) {
            if (auto path = platform::lookPath(name)) found[name] = *path;
        }
        return found;
    }

    std::map<std::string, std::string> real_ = realTools();  // before PATH changes
    ScratchDir dir_;
    ScopedEnv path_;
};

}  // namespace vellumo::testing
