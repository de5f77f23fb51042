#pragma once
// Shared pieces of the merge, split, conversion and Office tests: a work
// directory with a Workspace, a PATH that puts a scratch directory of fake or
// recording programs before the system's own (or replaces it), PDFs whose
// pages carry words pdftotext can read back, and handlers called with an
// in-memory request.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/pdf.h"
#include "../platform/scratch.h"
#include "json/encode.h"
#include "platform/process.h"
#include "support/recorder.h"
#include "tools/run.h"
#include "workspace/workspace.h"

namespace vellumo::testing::documents {

// The system's PATH and the real programs on it, taken before any test
// changes PATH.
inline const std::string systemPath = [] {
    const char* path = std::getenv("PATH");
    return std::string(path != nullptr ? path : "");
}();

inline std::string realProgram(const char* name) { return platform::lookPath(name).value_or(""); }

// A PDF with one page per element of `pages`, each showing its text in
// Helvetica (letters, digits and spaces only).
inline std::string textPdf(const std::vector<std::string>& pages) {
    const int count = static_cast<int>(pages.size());
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int i = 0; i < count; ++i) kids += (i ? " " : "") + std::to_string(4 + 2 * i) + " 0 R";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < count; ++i) {
        const std::string content = "BT /F1 24 Tf 20 100 Td (" + pages[static_cast<std::size_t>(i)] + ") Tj ET";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 3 0 R >> "
                          ">> /Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    return ::vellumo::testing::assemblePdf(objects);
}

// The text pdftotext reads on each page, white space trimmed; nothing when
// it cannot read the file.
inline std::optional<std::vector<std::string>> pageTexts(const std::string& pdf) {
    static const std::string pdftotext = realProgram("pdftotext");
    const std::string text = pdf + ".txt";
    if (!tools::runOutput(pdftotext, {pdf, text}).status.ok()) return std::nullopt;
    std::vector<std::string> pages;
    std::istringstream all(readFile(text));
    std::filesystem::remove(text);
    for (std::string page; std::getline(all, page, '\f');) {
        const std::size_t first = page.find_first_not_of(" \t\r\n");
        const std::size_t last = page.find_last_not_of(" \t\r\n");
        pages.push_back(first == std::string::npos ? "" : page.substr(first, last - first + 1));
    }
    return pages;
}

// One part of a multipart form; without a file name it is a plain value.
struct FormPart {
    std::string field;
    std::optional<std::string> fileName;
    std::string content;
};

inline constexpr std::string_view formBoundary = "docs-test-boundary-7d1f";

inline std::string formBody(const std::vector<FormPart>& parts) {
    std::string body;
    for (const FormPart& part : parts) {
        body += "--" + std::string(formBoundary) + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + part.field + "\"";
        if (part.fileName) body += "; filename=\"" + *part.fileName + "\"";
        body += "\r\n\r\n" + part.content + "\r\n";
    }
    return body + "--" + std::string(formBoundary) + "--\r\n";
}

inline std::string formType() { return "multipart/form-data; boundary=" + std::string(formBoundary); }

// What a handler wrote, and how much of the request body it read.
struct Called {
    Recorder reply;
    std::size_t bodyRead = 0;
};

class DocumentTest : public ::testing::Test {
protected:
    DocumentTest() { std::filesystem::create_directories(bin); }

    // A script `name` in the scratch directory that comes first on PATH.
    std::string fake(const std::string& name, const std::string& body) {
        std::filesystem::remove(bin + "/" + name);
        return writeScript(bin + "/" + name, body);
    }

    // A `name` first on PATH that writes its arguments, one a line, to
    // argsLog(name), then runs the real program. Skips the test when the
    // machine lacks it.
    void recording(const std::string& name) {
        const std::string real = realProgram(name.c_str());
        if (real.empty()) GTEST_SKIP() << name << " is not installed";
        fake(name, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + argsLog(name) + "'\necho '--end--' >> '" +
                       argsLog(name) + "'\nexec '" + real + "' \"$@\"");
    }
    std::string argsLog(const std::string& name) const { return scratch / ("args-" + name); }

    // The argument vectors each run of a recording program was given.
    std::vector<std::vector<std::string>> runsOf(const std::string& name) const {
        std::vector<std::vector<std::string>> runs(1);
        std::istringstream lines(readFile(argsLog(name)));
        for (std::string line; std::getline(lines, line);) {
            if (line == "--end--") {
                runs.emplace_back();
            } else {
                runs.back().push_back(line);
            }
        }
        runs.pop_back();
        return runs;
    }

    // Only the scratch directory is searched: every program is missing
    // unless a test puts it there.
    void onlyScratchOnPath() { path_.emplace("PATH", bin); }

    void requireReal(const std::string& name) {
        if (realProgram(name.c_str()).empty()) GTEST_SKIP() << name << " is not installed";
    }

    // Opens a document of pages showing `pages` as "doc.pdf".
    std::string openDocument(const std::vector<std::string>& pages) {
        std::string path = ws.join("upload-doc.pdf");
        writeFile(path, textPdf(pages));
        ws.open(path, "doc.pdf");
        return path;
    }

    std::string currentPath() const {
        auto copy = ws.currentCopy();
        return copy ? copy->path : "";
    }

    template <class Handler>
    Called call(Handler handler, const std::string& target, const std::string& body = "",
                const std::string& contentType = "") {
        StringBody reader(body, 1 << 16);
        http::Request request = makeRequest("POST", target);
        if (!contentType.empty()) request.headers.set("Content-Type", contentType);
        request.body = &reader;
        Called called;
        handler(called.reply, request, ws);
        called.bodyRead = reader.consumed();
        return called;
    }

    // The names in the work directory that start with `prefix`, sorted.
    std::vector<std::string> workNames(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(workDir)) {
            std::string name = entry.path().filename().string();
            if (name.starts_with(prefix)) found.push_back(name);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    static std::string okReply() { return "{\"ok\":true}\n"; }
    static std::string errorReply(const std::string& message) {
        return json::encode(json::Object{{"error", message}, {"ok", false}}) + "\n";
    }

    ScratchDir scratch;
    std::string bin = scratch / "bin";
    // Named the way a user's folders can be: spaces, non-ASCII letters and
    // characters that mean something in URLs.
    std::string workDir = [this] {
        std::string dir = scratch / "work dir #1 \xc3\xbc%";
        std::filesystem::create_directories(dir);
        return dir;
    }();
    workspace::Workspace ws{workDir};

private:
    ScopedEnv firstOnPath_{"PATH", bin + ":" + systemPath};
    std::optional<ScopedEnv> path_;
};

}  // namespace vellumo::testing::documents
