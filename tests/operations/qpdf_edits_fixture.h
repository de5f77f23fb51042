#pragma once
// A workspace holding a document whose pages can be told apart (page p is
// 100 + p points wide), a PATH of one scratch directory, and handlers called
// with an in-memory request. The real qpdf and pdfinfo are found before any
// test changes PATH, to make and inspect documents.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/pdf.h"
#include "../tools/fake_path.h"
#include "json/encode.h"
#include "platform/process.h"
#include "support/recorder.h"
#include "tools/run.h"
#include "workspace/workspace.h"

namespace vellumo::testing {

inline const std::string realQpdf = platform::lookPath("qpdf").value_or("");
inline const std::string realPdfinfo = platform::lookPath("pdfinfo").value_or("");

// A valid PDF of `pages` empty pages; page p has the MediaBox [0 0 100+p 200].
inline std::string numberedPdf(int pages) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += (i ? " " : "") + std::to_string(3 + i) + " 0 R";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(101 + i) + " 200] >>");
    }
    return ::vellumo::testing::assemblePdf(objects);
}

struct PageLook {
    std::vector<int> numbers;    // which page of numberedPdf each page was
    std::vector<int> rotations;  // its /Rotate
};

// What pdfinfo sees of a document; nothing when it cannot read it.
inline std::optional<PageLook> lookAt(const std::string& pdf) {
    tools::Output info = tools::runOutput(realPdfinfo, {"-f", "1", "-l", "100000", pdf});
    if (!info.status.ok()) return std::nullopt;
    PageLook look;
    std::istringstream lines(info.text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string page, what;
        int index = 0, value = 0;
        if (!(words >> page >> index >> what >> value) || page != "Page") continue;
        if (what == "size:") look.numbers.push_back(value - 100);
        if (what == "rot:") look.rotations.push_back(value);
    }
    return look;
}

// Runs the real qpdf; its exit status and what it printed.
inline tools::Output realQpdfRun(const std::vector<std::string>& args) { return tools::runOutput(realQpdf, args); }

class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directory(workDir); }

    // The real qpdf on PATH; the test is skipped on a machine without it.
    void realTools() {
        if (realQpdf.empty() || realPdfinfo.empty()) GTEST_SKIP() << "qpdf and pdfinfo are needed";
        tools.linkReal("qpdf");
        tools.linkReal("pdfinfo");
    }

    // A qpdf on PATH that writes its arguments, one a line, to argvLog and
    // then behaves as `body` says (exit 0 by default). It copies a job file
    // it is given, with its permission bits, before anything else. Asked for
    // a page count it asks the real qpdf.
    void recordingQpdf(const std::string& body = "exit 0") {
        fakeQpdf("if [ \"$1\" = --show-npages ]; then exec '" + realQpdf + "' \"$@\"; fi\n" +
                               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + argvLog + "'\n" +
                               "case \"$1\" in --job-json-file=*)\n"
                               "  cp \"${1#--job-json-file=}\" '" + jobCopy + "'\n" +
                               "  stat -c %a \"${1#--job-json-file=}\" > '" + jobMode + "';;\n" +
                               "esac\n" + body);
    }

    // A fake qpdf on PATH. A link to the real one is removed first: writing
    // the script through it would overwrite the installed qpdf.
    void fakeQpdf(const std::string& body) {
        std::filesystem::remove(tools.bin() + "/qpdf");
        // PATH holds only the fakes; the script needs the usual tools.
        tools.fake("qpdf", "PATH=/usr/bin:/bin\n" + body);
    }

    // The arguments the recording qpdf was given; nothing when it never ran.
    std::optional<std::vector<std::string>> recordedArgs() const {
        if (!std::filesystem::exists(argvLog)) return std::nullopt;
        std::vector<std::string> args;
        std::istringstream lines(readFile(argvLog));
        for (std::string line; std::getline(lines, line);) args.push_back(line);
        return args;
    }

    // Opens a numbered document of `pages` pages as "doc.pdf".
    std::string openDocument(int pages) {
        std::string path = ws.join("upload-doc.pdf");
        writeFile(path, numberedPdf(pages));
        ws.open(path, "doc.pdf");
        return path;
    }

    std::string currentPath() const {
        auto copy = ws.currentCopy();
        return copy ? copy->path : "";
    }

    template <class Handler>
    Recorder call(Handler handler, const std::string& body, const std::string& target = "/local-api/edit") {
        StringBody reader(body);
        http::Request request = makeRequest("POST", target);
        request.body = &reader;
        Recorder w;
        handler(w, request, ws);
        bodyConsumed = reader.consumed();
        return w;
    }

    static std::string errorReply(const std::string& error) {
        return json::encode(json::Object{{"error", error}, {"ok", false}}) + "\n";
    }
    static std::string okReply() { return "{\"ok\":true}\n"; }

    // The files of the work directory whose names start with `prefix`.
    std::vector<std::string> workFiles(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(workDir)) {
            std::string name = entry.path().filename().string();
            if (name.starts_with(prefix)) found.push_back(entry.path().string());
        }
        return found;
    }

    FakePath tools;
    std::string workDir = tools.file("work");
    std::string argvLog = tools.file("argv");
    std::string jobCopy = tools.file("job.json");
    std::string jobMode = tools.file("job.mode");
    workspace::Workspace ws{workDir};
    std::size_t bodyConsumed = 0;
};

}  // namespace vellumo::testing
