#pragma once
// Shared pieces of the one-shot and signing tests: handlers called with a
// multipart form, programs on PATH that record each run's arguments (and a
// copy of any qpdf job file, which is gone once qpdf has ended) before the
// real program or a fake body runs, and a look at what a download is.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "conversions_fixtures.h"
#include "json/decode.h"
#include "operations/process_upload.h"
#include "workspace/names.h"

namespace vellumo::testing::oneshot {

using documents::Called;
using documents::FormPart;

// The real `name` on the PATH this program started with, whatever PATH
// says now (a recording program on it must not find itself).
inline std::string systemProgram(const std::string& name) {
    ScopedEnv path("PATH", documents::systemPath);
    return platform::lookPath(name).value_or("");
}

class OneShotTest : public documents::DocumentTest {
protected:
    Called process(const std::string& action, const std::vector<FormPart>& parts, const std::string& query = "") {
        return call([&action](http::ResponseWriter& w, http::Request& r,
                              workspace::Workspace& space) { operations::processUpload(w, r, space, action); },
                    "/process/" + action + query, documents::formBody(parts), documents::formType());
    }

    // `name` first on PATH: records its arguments, one a line, each run
    // closed by "--end--" (see runsOf), copies a job file given as its first
    // argument to jobCopy() with its permission bits in jobMode(), then
    // runs `body`, or the real program when `body` is empty. Skips the test
    // when the real program is wanted but missing.
    void recordingRuns(const std::string& name, const std::string& body = "") {
        const std::string real = systemProgram(name);
        if (body.empty() && real.empty()) GTEST_SKIP() << name << " is not installed";
        const std::string log = argsLog(name);
        fake(name, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log + "'\necho '--end--' >> '" + log +
                       "'\ncase \"$1\" in --job-json-file=*)\n  cp \"${1#--job-json-file=}\" '" + jobCopy() +
                       "'\n  stat -c %a \"${1#--job-json-file=}\" > '" + jobMode() + "';;\nesac\n" +
                       (body.empty() ? "exec '" + real + "' \"$@\"" : body));
    }
    std::string jobCopy() const { return scratch / "job-copy.json"; }
    std::string jobMode() const { return scratch / "job-mode"; }

    // The stored upload of `fileName` made by the last request.
    std::string uploadOf(const std::string& fileName) const {
        std::string found;
        for (const std::string& name : workNames("upload-")) {
            if (name.ends_with("-" + fileName)) found = ws.join(name);
        }
        return found;
    }

    // Checks a download's headers and returns where its bytes were put.
    std::string expectDownload(const Called& called, const std::string& name) {
        EXPECT_EQ(called.reply.status, 200) << called.reply.body.substr(0, 300);
        EXPECT_EQ(called.reply.headers.get("Content-Type"), "application/pdf");
        EXPECT_EQ(called.reply.headers.get("Content-Disposition"), workspace::dispositionHeader("attachment", name));
        EXPECT_EQ(called.reply.headers.get("Content-Length"), std::to_string(called.reply.body.size()));
        EXPECT_TRUE(called.reply.body.starts_with("%PDF-")) << called.reply.body.substr(0, 40);
        const std::string path = scratch / ("download-" + std::to_string(++downloads_) + ".pdf");
        writeFile(path, called.reply.body);
        return path;
    }

    // One-shot work never opens a document or adds to the history.
    void expectNoDocument() const {
        EXPECT_FALSE(ws.currentCopy().ok());
        EXPECT_FALSE(ws.canUndo());
    }

    static int fileMode(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
    }

private:
    int downloads_ = 0;
};

}  // namespace vellumo::testing::oneshot
