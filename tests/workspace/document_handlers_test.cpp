/*
 * Tests the workspace HTTP handlers against a Workspace in a temporary directory. The handlers are
 * called directly with a Recorder first, and then, in the derived fixture, through a TestServer
 * over a real connection. Editing operations are imitated by operate, which runs qpdf on the
 * current copy and makes its output current with history, so undo has steps to walk back. Expected
 * JSON bodies are compared as whole strings, with keys in alphabetical order and a final newline.
 * Every test is skipped when no qpdf is found.
 */
#include "workspace/document_handlers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "support/recorder.h"
#include "support/test_server.h"
#include "tools/command.h"
#include "tools/run.h"
#include "tools/tool_table.h"

namespace vellumo::workspace {
namespace {

using testing::WorkDir;
using vellumo::testing::Recorder;

const std::string okBody = "{\"ok\":true}\n";

// The message is inserted without escaping, so this only fits messages that contain no quote or
// backslash.
std::string errorBody(const std::string& message) { return "{\"error\":\"" + message + "\",\"ok\":false}\n"; }

using Route = void (*)(http::ResponseWriter&, http::Request&, Workspace&);

class DocumentRoutes : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty path from command() means none of qpdfCandidates was found.
        qpdf = tools::command(tools::qpdfCandidates).path;
        if (qpdf.empty()) GTEST_SKIP() << "qpdf is not installed";
    }

    // The handler is called directly, so the target never selects the route; it only fills the
    // request.
    Recorder call(Route route, const std::string& target = "/local-api/info") {
        http::Request request = vellumo::testing::makeRequest("GET", target);
        Recorder w;
        route(w, request, workspace);
        return w;
    }

    // pdfUpload returns a pointer because Posted cannot be copied, and the request reads from the
    // body Posted owns; it stays alive until the handler returns.
    Recorder open(const std::string& fileName, const std::string& content) {
        auto posted = testing::pdfUpload(fileName, content);
        Recorder w;
        openHandler(w, posted->request(), workspace);
        return w;
    }

    std::string info() { return call(infoHandler).body; }

    // size is the byte size of the current copy; keys are listed in the same sorted order the
    // handler writes.
    std::string infoLoaded(bool canUndo, const std::string& name, int pages, std::uint64_t size) {
        return std::string("{\"can_undo\":") + (canUndo ? "true" : "false") + ",\"loaded\":true,\"name\":\"" + name +
               "\",\"ok\":true,\"pages\":" + std::to_string(pages) + ",\"size\":" + std::to_string(size) + "}\n";
    }

    // What an editing operation does: read the current copy, let qpdf write
    // a new file, make that current with the history pushed.
    std::string operate(const std::string& prefix, std::vector<std::string> args) {
        Result<Copy> copy = workspace.currentCopy();
        EXPECT_TRUE(copy);
        // Stopping here avoids dereferencing an empty copy after the failure has been recorded.
        if (!copy) return "";
        const std::string out = workspace.newOut(prefix);
        // The qpdf command line becomes `<current> <args> <out>`; rotate runs `qpdf <current>
        // --rotate=+90:1 <out>`.
        args.insert(args.begin(), copy->path);
        args.push_back(out);
        Status ran = tools::run(qpdf, args);
        EXPECT_TRUE(ran) << ran.error().message;
        // The copy's name is carried over, so info keeps showing the uploaded name after each
        // operation.
        workspace.setCurrent(out, copy->name, true);
        return out;
    }
    std::string rotate() { return operate("rotate", {"--rotate=+90:1"}); }
    std::string deleteFirstPage() {
        const std::string current = workspace.currentCopy()->path;
        // `--pages <current> 2-z --` keeps pages 2 to the end, so three pages become two.
        return operate("delete", {"--pages", current, "2-z", "--"});
    }

    std::string currentPath() { return workspace.currentCopy()->path; }

    std::string qpdf;
    WorkDir dir;
    // `dir` is declared before `workspace`, so the directory exists when the workspace is built on
    // its path.
    Workspace workspace{dir.path()};
    const std::string pdf = testing::makePdf(3);
};

TEST_F(DocumentRoutes, NothingOpenedYet) {
    // With nothing open, info reports only can_undo, loaded and ok.
    EXPECT_EQ(info(), "{\"can_undo\":false,\"loaded\":false,\"ok\":true}\n");
    // Both file routes answer with the same JSON 404 and send no Content-Disposition.
    for (Route route : {documentHandler, downloadHandler}) {
        Recorder w = call(route, "/local-api/document");
        EXPECT_EQ(w.status, 404);
        EXPECT_EQ(w.body, errorBody("Open a PDF first"));
        EXPECT_FALSE(w.headers.has("Content-Disposition"));
    }
    Recorder undone = call(undoHandler);
    EXPECT_EQ(undone.status, 409);
    EXPECT_EQ(undone.body, errorBody("Nothing to undo"));
}

TEST_F(DocumentRoutes, OpenThenInfo) {
    Recorder opened = open("Quarterly report.pdf", pdf);
    EXPECT_EQ(opened.status, 200);
    EXPECT_EQ(opened.body, okBody);
    EXPECT_EQ(info(), infoLoaded(false, "Quarterly report.pdf", 3, pdf.size()));
    EXPECT_EQ(testing::readFile(currentPath()), pdf);
    EXPECT_EQ(std::filesystem::path(currentPath()).parent_path(), dir.path());
}

// Only the last extension, in any letter case, decides: content is not checked ("plain text"
// opens), while "x.pdf.txt", a bare "pdf" and "." are refused.
TEST_F(DocumentRoutes, OnlyTheNameDecidesWhatOpens) {
    struct Case {
        std::string fileName;
        std::string content;
        int status;
    };
    const std::vector<Case> cases = {
        {"SCAN.PDF", pdf, 200},
        {"Mixed.Pdf", pdf, 200},
        {"not really.pdf", "plain text", 200},
        {"x.pdf.txt", pdf, 415},
        {"notes.txt", pdf, 415},
        {"pdf", pdf, 415},
        {".", pdf, 415},
    };
    // A document is open first, so each refusal can be checked to leave it current.
    open("kept.pdf", pdf);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        const std::string before = currentPath();
        const std::size_t files = dir.names().size();
        Recorder w = open(c.fileName, c.content);
        EXPECT_EQ(w.status, c.status);
        // The upload is stored either way; a refusal keeps the document.
        EXPECT_EQ(dir.names().size(), files + 1);
        if (c.status == 415) {
            EXPECT_EQ(w.body, errorBody("Choose a PDF file"));
            EXPECT_EQ(currentPath(), before);
        } else {
            EXPECT_EQ(w.body, okBody);
            EXPECT_EQ(workspace.currentCopy()->name, c.fileName);
        }
    }
    // In the list order, "not really.pdf" is the last case answered with 200.
    EXPECT_EQ(workspace.currentCopy()->name, "not really.pdf") << "last accepted";
}

TEST_F(DocumentRoutes, UnreadablePdfHasZeroPages) {
    open("broken.pdf", "not a PDF at all");
    // 16 is the length of "not a PDF at all"; a copy that cannot be read still loads, with zero
    // pages.
    EXPECT_EQ(info(), infoLoaded(false, "broken.pdf", 0, 16));
}

TEST_F(DocumentRoutes, UploadErrorsAre400) {
    Recorder missing;
    // The file sits under "upload" instead of "file", so the form has no file part.
    testing::Posted wrongField({{"upload", "a.pdf", pdf}});
    openHandler(missing, wrongField.request(), workspace);
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.body, errorBody("http: no such file"));

    Recorder notForm;
    testing::Posted json("application/json", "{}");
    openHandler(notForm, json.request(), workspace);
    EXPECT_EQ(notForm.status, 400);
    EXPECT_EQ(notForm.body, errorBody("request Content-Type isn't multipart/form-data"));

    // Neither rejected upload loads a document.
    EXPECT_EQ(info(), "{\"can_undo\":false,\"loaded\":false,\"ok\":true}\n");
}

TEST_F(DocumentRoutes, UndoWalksBackThroughOperations) {
    open("book.pdf", pdf);
    const std::string upload = currentPath();
    const std::string rotated = rotate();
    deleteFirstPage();
    // After rotate and delete: 2 pages, and can_undo is true.
    EXPECT_EQ(info(), infoLoaded(true, "book.pdf", 2, std::filesystem::file_size(currentPath())));

    EXPECT_EQ(call(undoHandler).body, okBody);
    EXPECT_EQ(currentPath(), rotated);
    // One undo restores the rotated copy, with 3 pages and one step still to undo.
    EXPECT_EQ(info(), infoLoaded(true, "book.pdf", 3, std::filesystem::file_size(rotated)));

    EXPECT_EQ(call(undoHandler).body, okBody);
    EXPECT_EQ(currentPath(), upload);
    // The second undo reaches the upload, and can_undo becomes false.
    EXPECT_EQ(info(), infoLoaded(false, "book.pdf", 3, pdf.size()));

    Recorder third = call(undoHandler);
    EXPECT_EQ(third.status, 409);
    EXPECT_EQ(third.body, errorBody("Nothing to undo"));
    EXPECT_EQ(currentPath(), upload);
    // Nothing is deleted along the way.
    EXPECT_EQ(dir.names().size(), 3u);
}

// History after the undo is upload, first; the delete then pushes first, so `undone` is no longer
// reachable, yet its file stays.
TEST_F(DocumentRoutes, NewOperationAfterUndoBranchesFromTheRestoredCopy) {
    open("book.pdf", pdf);
    const std::string upload = currentPath();
    const std::string first = rotate();
    const std::string undone = rotate();
    call(undoHandler);
    EXPECT_EQ(currentPath(), first);
    const std::string second = deleteFirstPage();

    std::vector<std::string> visited;
    while (call(undoHandler).status == 200) visited.push_back(currentPath());
    EXPECT_EQ(visited, (std::vector<std::string>{first, upload}));
    EXPECT_TRUE(std::filesystem::exists(undone));
    EXPECT_TRUE(std::filesystem::exists(second));
}

TEST_F(DocumentRoutes, OpeningAgainDropsTheHistory) {
    open("first.pdf", pdf);
    rotate();
    // Reopening clears the history; the directory then holds the first upload, its rotation and
    // the second upload.
    EXPECT_EQ(open("second.pdf", testing::makePdf(1)).status, 200);
    EXPECT_EQ(info(), infoLoaded(false, "second.pdf", 1, testing::makePdf(1).size()));
    EXPECT_EQ(call(undoHandler).status, 409);
    EXPECT_EQ(dir.names().size(), 3u);
}

TEST_F(DocumentRoutes, ShowsInlineWithRanges) {
    open("report.pdf", pdf);
    // The `v` query is ignored for serving. The range 0-7 gives the first 8 bytes, and
    // Content-Range reports the full size.
    http::Request request = vellumo::testing::makeRequest("GET", "/local-api/document?v=1712345678901");
    request.headers.set("Range", "bytes=0-7");
    Recorder w;
    documentHandler(w, request, workspace);
    EXPECT_EQ(w.status, 206);
    EXPECT_EQ(w.body, "%PDF-1.4");
    EXPECT_EQ(w.headers.get("Content-Range"), "bytes 0-7/" + std::to_string(pdf.size()));
    EXPECT_EQ(w.headers.get("Content-Type"), "application/pdf");
    EXPECT_EQ(w.headers.get("Content-Disposition"), "inline; filename=\"report.pdf\"");
    EXPECT_EQ(w.headers.get("Cache-Control"), "no-store");
    EXPECT_EQ(w.headers.get("Accept-Ranges"), "bytes");
    EXPECT_TRUE(w.headers.has("Last-Modified"));
}

TEST_F(DocumentRoutes, DownloadsAsAttachment) {
    struct Case {
        std::string fileName;
        std::string disposition;
    };
    // In the header, quotes are escaped with a backslash, non-ASCII bytes are kept as they are,
    // and a tab is written as \t.
    const std::vector<Case> cases = {
        {"say \"hi\".pdf", R"(attachment; filename="say \"hi\".pdf")"},
        {"\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82.pdf",
         "attachment; filename=\"\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82.pdf\""},
        {"tab\there.pdf", R"(attachment; filename="tab\there.pdf")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        ASSERT_EQ(open(c.fileName, pdf).status, 200);
        Recorder w = call(downloadHandler, "/local-api/download");
        EXPECT_EQ(w.status, 200);
        EXPECT_EQ(w.body, pdf);
        EXPECT_EQ(w.headers.get("Content-Disposition"), c.disposition);
        EXPECT_EQ(w.headers.get("Content-Type"), "application/pdf");
        EXPECT_EQ(w.headers.get("Content-Length"), std::to_string(pdf.size()));
        EXPECT_EQ(w.headers.get("Cache-Control"), "no-store");
    }
}

TEST_F(DocumentRoutes, VanishedFile) {
    open("gone.pdf", pdf);
    // The workspace still names the removed path as current.
    std::filesystem::remove(currentPath());
    for (Route route : {documentHandler, downloadHandler}) {
        Recorder w = call(route, "/local-api/document");
        EXPECT_EQ(w.status, 404);
        // The error is a plain-text 404, not the JSON one used when nothing is open, and
        // Cache-Control is not set.
        EXPECT_EQ(w.body, "404 page not found\n");
        EXPECT_FALSE(w.headers.has("Cache-Control"));
        EXPECT_EQ(w.headers.get("Content-Type"), "text/plain; charset=utf-8");
    }
    // info still reports loaded, with 0 pages and size 0 for the missing file.
    EXPECT_EQ(info(), infoLoaded(false, "gone.pdf", 0, 0));
}

// The routes behind a real server, for what only the wire shows.
class DocumentRoutesOnTheWire : public DocumentRoutes {
protected:
    void SetUp() override {
        DocumentRoutes::SetUp();
        // A skip in the base SetUp means qpdf is absent, so no server is started.
        if (IsSkipped()) return;
        // Dispatch is by exact path; a path not listed here gets no handler call.
        server = std::make_unique<vellumo::testing::TestServer>([this](http::ResponseWriter& w, http::Request& r) {
            if (r.path == "/local-api/open") openHandler(w, r, workspace);
            if (r.path == "/local-api/info") infoHandler(w, r, workspace);
            if (r.path == "/local-api/document") documentHandler(w, r, workspace);
            if (r.path == "/local-api/download") downloadHandler(w, r, workspace);
            if (r.path == "/local-api/undo") undoHandler(w, r, workspace);
        });
    }

    std::optional<vellumo::testing::Reply> send(std::string_view method, std::string_view target,
                                                std::string_view headers = "", std::string_view body = "") {
        // An empty optional means no reply was read, so each test asserts before dereferencing it.
        return vellumo::testing::roundTrip(server->port(), method, target, headers, body);
    }

    std::unique_ptr<vellumo::testing::TestServer> server;
};

TEST_F(DocumentRoutesOnTheWire, UploadThenServe) {
    // The client-side path in the file name is reduced to its last element, "wire.pdf".
    const std::string body = testing::multipartBody({{"file", "C:\\Scans\\wire.pdf", pdf}});
    auto opened = send("POST", "/local-api/open", "Content-Type: " + testing::multipartType() + "\r\n", body);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->status, 200);
    EXPECT_EQ(opened->body, okBody);

    auto described = send("GET", "/local-api/info");
    ASSERT_TRUE(described);
    EXPECT_EQ(described->body, infoLoaded(false, "wire.pdf", 3, pdf.size()));

    // The suffix range "-6" gives the file's last six bytes.
    auto part = send("GET", "/local-api/document?v=42", "Range: bytes=-6\r\n");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, "%%EOF\n");
    EXPECT_EQ(part->headers.get("Content-Length"), "6");
    EXPECT_EQ(part->headers.get("Content-Disposition"), "inline; filename=\"wire.pdf\"");

    // A start past the end of the file cannot be satisfied, so the answer is 416.
    auto unsatisfiable = send("GET", "/local-api/document", "Range: bytes=999999-\r\n");
    ASSERT_TRUE(unsatisfiable);
    EXPECT_EQ(unsatisfiable->status, 416);

    // HEAD sends the full-size Content-Length and the attachment header, but no body.
    auto head = send("HEAD", "/local-api/download");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->body, "");
    EXPECT_EQ(head->headers.get("Content-Length"), std::to_string(pdf.size()));
    EXPECT_EQ(head->headers.get("Content-Disposition"), "attachment; filename=\"wire.pdf\"");

    // The copy has not changed since the time the client already has.
    const std::string modified(*head->headers.get("Last-Modified"));
    // Sending back the server's own Last-Modified gives 304 with an empty body.
    auto cached = send("GET", "/local-api/document", "If-Modified-Since: " + modified + "\r\n");
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->status, 304);
    EXPECT_EQ(cached->body, "");
}

TEST_F(DocumentRoutesOnTheWire, VanishedFileIsPlain404) {
    const std::string body = testing::multipartBody({{"file", "gone.pdf", pdf}});
    ASSERT_TRUE(send("POST", "/local-api/open", "Content-Type: " + testing::multipartType() + "\r\n", body));
    std::filesystem::remove(currentPath());
    // Over the wire as well, the removed copy gives the plain 404 without Cache-Control.
    auto reply = send("GET", "/local-api/download");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
    EXPECT_EQ(reply->body, "404 page not found\n");
    EXPECT_FALSE(reply->headers.has("Cache-Control"));
}

}  // namespace
}  // namespace vellumo::workspace
