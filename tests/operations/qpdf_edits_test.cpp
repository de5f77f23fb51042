// The five qpdf edits: what they hand to qpdf, what they refuse before
// anything runs, and what the real qpdf makes of it.

#include "operations/qpdf_edits.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "json/decode.h"
#include "json/reply.h"
#include "platform/private_file.h"
#include "qpdf_edits_fixture.h"

namespace vellumo::operations {
namespace {

using Handler = void (*)(http::ResponseWriter&, http::Request&, workspace::Workspace&);
using testing::readFile;
using testing::writeFile;

// Compared verbatim with both the handlers' 501 reply and the error from qpdfPages when no qpdf is
// found on PATH, so a change to that wording must be made here too.
constexpr std::string_view noQpdf = "qpdf is not installed. Run Install-Dependencies.ps1";

// Each test starts with an empty scratch PATH, so qpdf is missing until recordingQpdf, fakeQpdf or
// realTools puts one there; these helpers add the checks shared by the edit tests.
class QpdfEdits : public testing::WorkspaceTest {
protected:
    // Replaces "IN" and "OUT" in `pattern` by the working copies.
    static std::vector<std::string> withPaths(std::vector<std::string> pattern, const std::string& in,
                                              const std::string& out) {
        // Only arguments that are exactly "IN" or "OUT" are replaced, so "--rotate=+90:1-z" passes
        // unchanged. For example, {"IN","--pages",".","3,1,2","--","OUT"} becomes
        // {in,"--pages",".","3,1,2","--",out}. The pattern is taken by value, so the case table is
        // never modified.
        for (std::string& arg : pattern) {
            if (arg == "IN") arg = in;
            if (arg == "OUT") arg = out;
        }
        return pattern;
    }

    // Nothing ran, and the document and its history are as they were.
    void expectUntouched(const std::string& original) {
        // The argv log is never removed between refused cases, so this holds only while no earlier
        // case ran qpdf; one stray run makes every later case fail here as well.
        EXPECT_EQ(recordedArgs(), std::nullopt) << "qpdf ran";
        EXPECT_EQ(currentPath(), original);
        // Each loop opens a fresh document first, so any undo step here could only have come from
        // the refused edit.
        EXPECT_FALSE(ws.canUndo());
    }

    // Real qpdf reads the password from this file and not from the command line, so passwords that
    // begin with a dash or contain spaces reach it unchanged. The trailing newline ends the line
    // qpdf reads. The same path is overwritten on every call.
    std::string passwordFile(const std::string& password) {
        std::string path = tools.file("password");
        writeFile(path, password + "\n");
        return path;
    }
};

// The recording qpdf exits 0 without writing the output file, yet the handler still commits the
// new copy. These cases therefore check only the argument vector, the file name and the history
// step, not the content.
TEST_F(QpdfEdits, ArgumentVectors) {
    recordingQpdf();
    // Angles are cut toward zero and always carry a sign: 90.9 gives +90, -270.5 gives -270, and
    // -0.5 gives +0. Rotate always covers 1-z and ignores "pages". 45 and 1e18 pass here, so it is
    // qpdf that judges the angle (see AnAngleQpdfRefusesAnswers500).
    struct Case {
        Handler handler;
        std::string body;
        std::string operation;
        std::vector<std::string> args;
    };
    // Reorder treats commas and spaces alike and joins the pieces with commas: "3, 1,2" and "3 1
    // 2" both become "3,1,2". A bare number becomes its text. An empty, blank, null or missing
    // range adds no range argument at all. Repair ignores stray fields, a null body and anything
    // after the first object.
    const Case cases[] = {
        {rotateHandler, R"({"angle": 90})", "rotate", {"IN", "--rotate=+90:1-z", "OUT"}},
        {rotateHandler, R"({"angle": -90})", "rotate", {"IN", "--rotate=-90:1-z", "OUT"}},
        {rotateHandler, R"({"angle": 90.9})", "rotate", {"IN", "--rotate=+90:1-z", "OUT"}},
        {rotateHandler, R"({"angle": -270.5, "pages": "1"})", "rotate", {"IN", "--rotate=-270:1-z", "OUT"}},
        {rotateHandler, R"({"angle": 0})", "rotate", {"IN", "--rotate=+0:1-z", "OUT"}},
        {rotateHandler, R"({"angle": -0.5})", "rotate", {"IN", "--rotate=+0:1-z", "OUT"}},
        {rotateHandler, R"({"angle": 45})", "rotate", {"IN", "--rotate=+45:1-z", "OUT"}},
        {rotateHandler, R"({"angle": 1e18})", "rotate", {"IN", "--rotate=+1000000000000000000:1-z", "OUT"}},
        {reorderHandler, R"({"pages": "3, 1,2"})", "reorder", {"IN", "--pages", ".", "3,1,2", "--", "OUT"}},
        {reorderHandler, R"({"pages": "3 1 2"})", "reorder", {"IN", "--pages", ".", "3,1,2", "--", "OUT"}},
        {reorderHandler, R"({"pages": "r1-1:odd"})", "reorder", {"IN", "--pages", ".", "r1-1:odd", "--", "OUT"}},
        {reorderHandler, R"({"pages": 3})", "reorder", {"IN", "--pages", ".", "3", "--", "OUT"}},
        {reorderHandler, R"({"pages": ""})", "reorder", {"IN", "--pages", ".", "--", "OUT"}},
        {reorderHandler, R"({"pages": " , "})", "reorder", {"IN", "--pages", ".", "--", "OUT"}},
        {reorderHandler, R"({"pages": null})", "reorder", {"IN", "--pages", ".", "--", "OUT"}},
        {reorderHandler, R"({})", "reorder", {"IN", "--pages", ".", "--", "OUT"}},
        {repairHandler, R"({})", "repair", {"IN", "OUT"}},
        {repairHandler, R"(null)", "repair", {"IN", "OUT"}},
        {repairHandler, R"({"password": "x", "angle": 90} trailing text is never read)", "repair", {"IN", "OUT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The fake qpdf appends to the log, so without this removal a case would also see the
        // arguments of earlier cases.
        std::filesystem::remove(argvLog);
        // Opening again gives a fresh history whose only entry is the uploaded copy; its path is
        // the "IN" of the pattern.
        std::string in = openDocument(3);
        testing::Recorder w = call(c.handler, c.body);
        EXPECT_EQ(w.status, 200);
        EXPECT_EQ(w.body, okReply());
        std::string out = currentPath();
        EXPECT_EQ(std::filesystem::path(out).parent_path(), workDir);
        // The output copy is named after the operation followed by a dash, for example "rotate-…",
        // and placed in the work directory.
        EXPECT_TRUE(std::filesystem::path(out).filename().string().starts_with(c.operation + "-")) << out;
        EXPECT_EQ(recordedArgs(), withPaths(c.args, in, out));
        // The edit replaces the file but keeps the name the document was opened under.
        EXPECT_EQ(ws.currentCopy()->name, "doc.pdf");
        // A single undo reaching the input shows that each edit adds exactly one history step.
        ASSERT_TRUE(ws.undo());
        EXPECT_EQ(currentPath(), in);
    }
}

TEST_F(QpdfEdits, RefusesBeforeRunningAnything) {
    recordingQpdf();
    struct Case {
        Handler handler;
        std::string body;
        int status;
        std::string error;
    };
    // Shape errors in rotate answer 400; the others answer 422. The angle must be a JSON number of
    // bounded size: 1e18 is accepted elsewhere, while 1e19 and -1e300 are refused. Ranges are
    // refused when any token starts with "@" or "-", when a token is a lone ".", or when the value
    // is not text or a whole number. Protect needs a non-empty password; numbers are allowed, but
    // 1.5 and lists are not.
    const Case cases[] = {
        {rotateHandler, R"({})", 400, "angle must be a number"},
        {rotateHandler, R"({"angle": null})", 400, "angle must be a number"},
        {rotateHandler, R"({"angle": "90"})", 400, "angle must be a number"},
        {rotateHandler, R"({"angle": true})", 400, "angle must be a number"},
        {rotateHandler, R"({"angle": [90]})", 400, "angle must be a number"},
        {rotateHandler, R"({"angle": 1e19})", 400, "angle must be a number"},
        {rotateHandler, R"({"angle": -1e300})", 400, "angle must be a number"},
        {reorderHandler, R"({"pages": "@/etc/passwd"})", 422, "invalid page range"},
        {reorderHandler, R"({"pages": "--help"})", 422, "invalid page range"},
        {reorderHandler, R"({"pages": "1,@x"})", 422, "invalid page range"},
        {reorderHandler, R"({"pages": "1 @x"})", 422, "invalid page range"},
        {reorderHandler, R"({"pages": "1 --encrypt"})", 422, "invalid page range"},
        {reorderHandler, R"({"pages": "1 . 2"})", 422, "invalid page range"},
        {reorderHandler, R"({"pages": [3, 1, 2]})", 422, "invalid page range"},
        {reorderHandler, R"({"pages": {"3": 1}})", 422, "invalid page range"},
        {reorderHandler, R"({"pages": 2.5})", 422, "invalid page range"},
        {reorderHandler, R"({"pages": true})", 422, "invalid page range"},
        {protectHandler, R"({"password": ""})", 422, "Password required"},
        {protectHandler, R"({"password": null})", 422, "Password required"},
        {protectHandler, R"({})", 422, "Password required"},
        {protectHandler, R"(null)", 422, "Password required"},
        {protectHandler, R"({"password": ["secret"]})", 422, "password must be text"},
        {protectHandler, R"({"password": 1.5})", 422, "password must be text"},
        {unlockHandler, R"({"password": {"p": "secret"}})", 422, "password must be text"},
        {unlockHandler, R"({"password": 12345678})", 422, "password must be text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A fresh open each time, so expectUntouched can compare against this exact path.
        std::string original = openDocument(3);
        testing::Recorder w = call(c.handler, c.body);
        EXPECT_EQ(w.status, c.status);
        EXPECT_EQ(w.body, errorReply(c.error));
        expectUntouched(original);
    }
}

TEST_F(QpdfEdits, UnreadableBodiesAnswer400WithTheDecodersMessage) {
    recordingQpdf();
    // The decoder refuses every one of these: empty or blank text, a cut-off literal, a top-level
    // array, string or number, and a malformed object. "null" is not among them because repair and
    // protect accept it as a body.
    const std::string bodies[] = {"", "   ", "nul", "[1, 2]", "\"text\"", "3", "{\"pages\": }"};
    for (Handler handler : {rotateHandler, reorderHandler, repairHandler, protectHandler, unlockHandler}) {
        for (const std::string& body : bodies) {
            SCOPED_TRACE(body);
            std::string original = openDocument(3);
            // The expected message comes from decoding an identical request, so the handlers must
            // pass the decoder's message on unchanged without this test fixing its wording. A
            // separate reader is needed because decoding consumes the body.
            testing::StringBody reader(body);
            http::Request request = testing::makeRequest("POST", "/local-api/edit");
            request.body = &reader;
            Result<jmap> decoded = readJSON(request);
            ASSERT_FALSE(decoded.ok());

            // All five handlers answer 400 here, including protect and unlock, whose field errors
            // are 422.
            testing::Recorder w = call(handler, body);
            EXPECT_EQ(w.status, 400);
            EXPECT_EQ(w.body, errorReply(decoded.error().message));
            expectUntouched(original);
        }
    }
    // The one decoder message pinned literally: an empty body reads as "EOF".
    EXPECT_EQ(errorReply("EOF"), call(repairHandler, "").body);
}

// No document is open in this test, and the body is not JSON. Reading the body first would have
// produced 400, so the 409 together with zero bytes consumed shows the document check comes first.
TEST_F(QpdfEdits, WithoutADocumentAnswers409BeforeReadingTheBody) {
    recordingQpdf();
    for (Handler handler : {rotateHandler, reorderHandler, repairHandler, protectHandler, unlockHandler}) {
        testing::Recorder w = call(handler, "not json at all");
        EXPECT_EQ(w.status, 409);
        EXPECT_EQ(w.body, errorReply("Open a PDF first"));
        EXPECT_EQ(bodyConsumed, 0u);
    }
    // Checked once after the loop: none of the five handlers may have run qpdf.
    EXPECT_EQ(recordedArgs(), std::nullopt);
}

// With no qpdf at all, even bodies that would otherwise be refused with 422 (an "@x" range, an
// empty password) answer 501. The check for qpdf therefore comes before the body is validated.
TEST_F(QpdfEdits, WithoutQpdfAnswers501EvenForAnEmptyPassword) {
    // PATH holds nothing at all.
    const std::pair<Handler, std::string> cases[] = {
        {rotateHandler, R"({"angle": 90})"}, {reorderHandler, R"({"pages": "@x"})"}, {repairHandler, "{}"},
        {protectHandler, R"({"password": ""})"}, {unlockHandler, R"({"password": "x"})"},
    };
    for (const auto& [handler, body] : cases) {
        std::string original = openDocument(3);
        testing::Recorder w = call(handler, body);
        EXPECT_EQ(w.status, 501) << body;
        EXPECT_EQ(w.body, errorReply(std::string(noQpdf))) << body;
        EXPECT_EQ(currentPath(), original);
        EXPECT_FALSE(ws.canUndo());
    }
}

// What the fake writes to stderr is not in the reply; only the exit status is reported, and the
// document and its history stay as they were.
TEST_F(QpdfEdits, AFailingRunAnswers500AndKeepsTheDocument) {
    recordingQpdf("echo 'qpdf: damaged file' >&2; exit 3");
    std::string original = openDocument(3);
    testing::Recorder w = call(repairHandler, "{}");
    EXPECT_EQ(w.status, 500);
    // The 500 body carries the run's status text, "exit status 3", and nothing qpdf printed.
    EXPECT_EQ(w.body, errorReply("exit status 3"));
    EXPECT_EQ(currentPath(), original);
    EXPECT_FALSE(ws.canUndo());
}

TEST_F(QpdfEdits, PasswordsTravelInAPrivateJobFileThatIsRemovedAfterTheRun) {
    recordingQpdf();
    struct Case {
        Handler handler;
        std::string body;
        std::string operation;
        json::Object job;  // without the file names
    };
    // Holds a quote, a backslash, a dash, an at sign and non-ASCII bytes that match the escaped
    // JSON body below, so the job file must carry them through unchanged.
    const std::string secret = "s3cret -@\"\\\xc3\xa4";
    // Protect writes a 256-bit encrypt object that uses the same password for owner and user. The
    // number 1234 becomes the text "1234". Unlock writes decrypt with an empty value; a missing or
    // empty password becomes "". The file names are added to the expected object further down.
    const Case cases[] = {
        {protectHandler, R"({"password": "s3cret -@\"\\ä"})", "protect",
         {{"encrypt", json::Object{{"256bit", json::Object{}}, {"ownerPassword", secret}, {"userPassword", secret}}}}},
        {protectHandler, R"({"password": 1234})", "protect",
         {{"encrypt", json::Object{{"256bit", json::Object{}}, {"ownerPassword", "1234"}, {"userPassword", "1234"}}}}},
        {unlockHandler, R"({"password": "s3cret -@\"\\ä"})", "unlock", {{"decrypt", ""}, {"password", secret}}},
        {unlockHandler, R"({"password": ""})", "unlock", {{"decrypt", ""}, {"password", ""}}},
        {unlockHandler, R"({})", "unlock", {{"decrypt", ""}, {"password", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::filesystem::remove(argvLog);
        std::filesystem::remove(jobCopy);
        std::string in = openDocument(3);
        testing::Recorder w = call(c.handler, c.body);
        ASSERT_EQ(w.status, 200) << w.body;
        std::string out = currentPath();
        EXPECT_TRUE(std::filesystem::path(out).filename().string().starts_with(c.operation + "-")) << out;

        auto args = recordedArgs();
        ASSERT_TRUE(args.has_value());
        // The job file is the only argument, so neither the paths nor the password appear on
        // qpdf's command line.
        ASSERT_EQ(args->size(), 1u);
        const std::string flag = "--job-json-file=";
        ASSERT_TRUE(args->at(0).starts_with(flag)) << args->at(0);
        std::filesystem::path job = args->at(0).substr(flag.size());
        EXPECT_EQ(job.parent_path(), workDir);
        // The fake captured the mode while running, before the job file was removed: read and
        // write for the owner only.
        EXPECT_EQ(readFile(jobMode), "600\n");
        // The job file is gone after the run; the fake's copy is the only record of what it held.
        EXPECT_FALSE(std::filesystem::exists(job));
        EXPECT_TRUE(workFiles("job-").empty());

        json::Object expected = c.job;
        expected.emplace("inputFile", in);
        expected.emplace("outputFile", out);
        // The copy is compared as a decoded object, so key order and whitespace in the job file do
        // not matter.
        Result<jmap> written = json::decodeFirstObject(readFile(jobCopy));
        ASSERT_TRUE(written.ok()) << readFile(jobCopy);
        EXPECT_TRUE(*written == expected) << readFile(jobCopy);
    }
}

TEST_F(QpdfEdits, TheJobFileIsRemovedWhenTheRunFails) {
    recordingQpdf("exit 2");
    std::string original = openDocument(3);
    testing::Recorder w = call(protectHandler, R"({"password": "secret"})");
    EXPECT_EQ(w.status, 500);
    EXPECT_EQ(w.body, errorReply("exit status 2"));
    // The copy shows the job file existed while qpdf ran, and the next check shows it was removed
    // despite the failure.
    EXPECT_TRUE(std::filesystem::exists(jobCopy));
    EXPECT_TRUE(workFiles("job-").empty());
    EXPECT_EQ(currentPath(), original);
    EXPECT_FALSE(ws.canUndo());
}

TEST_F(QpdfEdits, TwoEditsAtOnceBothLandInTheHistory) {
    // Each fake run says it started, then waits to be let go, so the test
    // decides which edit finishes last.
    const std::string dir = tools.file("");
    // The empty loop leaves last holding the final argument, the output path. op is that file's
    // name up to the first dash, so "reorder-…" gives "reorder". The fake records its input ($1),
    // waits at most 6000 × 0.01 s for its release file, then copies input to output.
    fakeQpdf("for last; do :; done\n"
                       "name=$(basename \"$last\"); op=${name%%-*}\n"
                       "printf '%s\\n' \"$1\" > '" + dir + "'started-$op\n"
                       "n=0; while [ ! -e '" + dir + "'release-$op ] && [ $n -lt 6000 ]; do\n"
                       "  sleep 0.01; n=$((n+1))\n"
                       "done\n"
                       "cp \"$1\" \"$last\"");
    std::string original = openDocument(3);

    testing::Recorder rotated, reordered;
    // Works like call() but writes into a Recorder owned by the caller, so each thread has its own
    // while both share ws.
    auto edit = [this](Handler handler, std::string body, testing::Recorder& w) {
        testing::StringBody reader(std::move(body));
        http::Request request = testing::makeRequest("POST", "/local-api/edit");
        request.body = &reader;
        handler(w, request, ws);
    };
    // std::ref is needed because std::thread copies its arguments; without it, the results would
    // land in a copy.
    std::thread rotating(edit, rotateHandler, R"({"angle": 90})", std::ref(rotated));
    std::thread reordering(edit, reorderHandler, R"({"pages": "3,1,2"})", std::ref(reordered));
    // Waits up to 60 s until both fakes have started, so both edits have read the current copy
    // before either finishes.
    for (int i = 0; i < 6000 && !(std::filesystem::exists(dir + "started-rotate") &&
                                  std::filesystem::exists(dir + "started-reorder"));
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Releasing and joining rotate before releasing reorder makes reorder the last to finish.
    writeFile(dir + "release-rotate", "");
    rotating.join();
    writeFile(dir + "release-reorder", "");
    reordering.join();

    EXPECT_EQ(rotated.status, 200);
    EXPECT_EQ(reordered.status, 200);
    // Both read the same copy.
    EXPECT_EQ(readFile(dir + "started-rotate"), original + "\n");
    EXPECT_EQ(readFile(dir + "started-reorder"), original + "\n");
    EXPECT_TRUE(std::filesystem::path(currentPath()).filename().string().starts_with("reorder-"));
    ASSERT_TRUE(ws.undo());
    EXPECT_TRUE(std::filesystem::path(currentPath()).filename().string().starts_with("rotate-"));
    ASSERT_TRUE(ws.undo());
    EXPECT_EQ(currentPath(), original);
    EXPECT_FALSE(ws.canUndo());
}

TEST_F(QpdfEdits, QpdfPagesRangeArgument) {
    recordingQpdf();
    std::string in = tools.file("in.pdf");
    std::string out = tools.file("out.pdf");
    // Spaces between ranges become commas, so "4 6-z" is passed as "4,6-z".
    ASSERT_TRUE(qpdfPages(in, out, "4 6-z").ok());
    EXPECT_EQ(recordedArgs(), (std::vector<std::string>{in, "--pages", ".", "4,6-z", "--", out}));
    std::filesystem::remove(argvLog);
    ASSERT_TRUE(qpdfPages(in, out, "").ok());
    EXPECT_EQ(recordedArgs(), (std::vector<std::string>{in, "--pages", ".", "--", out}));
    std::filesystem::remove(argvLog);

    // A token starting with "@" or "-", including a lone "-", is refused before anything runs; the
    // log check below confirms nothing ran.
    for (std::string_view text : {"@/etc/passwd", "--help", "1,@x", "1 -"}) {
        Status refused = qpdfPages(in, out, text);
        ASSERT_FALSE(refused.ok()) << text;
        EXPECT_EQ(refused.error().message, "invalid page range");
    }
    EXPECT_EQ(recordedArgs(), std::nullopt);
}

TEST_F(QpdfEdits, QpdfPagesErrors) {
    // PATH is still empty here, so this is the missing-qpdf error; the fake is installed only
    // afterwards.
    Status missing = qpdfPages(tools.file("in.pdf"), tools.file("out.pdf"), "1");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, noQpdf);

    recordingQpdf("exit 2");
    Status failed = qpdfPages(tools.file("in.pdf"), tools.file("out.pdf"), "1");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "exit status 2");
}

// With the real qpdf.

TEST_F(QpdfEdits, RotateTurnsEveryPageAndUndoGoesBack) {
    // Skips the test when the real tools are missing; otherwise it links them onto the scratch
    // PATH.
    realTools();
    std::string original = openDocument(3);
    ASSERT_EQ(call(rotateHandler, R"({"angle": 90})").status, 200);
    std::string once = currentPath();
    auto look = testing::lookAt(once);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->rotations, (std::vector<int>{90, 90, 90}));
    EXPECT_EQ(look->numbers, (std::vector<int>{1, 2, 3}));

    // 180.7 is cut to 180 and added to the existing 90, giving 270 on every page.
    ASSERT_EQ(call(rotateHandler, R"({"angle": 180.7})").status, 200);
    EXPECT_EQ(testing::lookAt(currentPath())->rotations, (std::vector<int>{270, 270, 270}));

    // Each undo steps back exactly one edit: first to the 90-degree copy, then to the upload.
    ASSERT_TRUE(ws.undo());
    EXPECT_EQ(currentPath(), once);
    ASSERT_TRUE(ws.undo());
    EXPECT_EQ(currentPath(), original);
}

TEST_F(QpdfEdits, AnAngleQpdfRefusesAnswers500) {
    realTools();
    std::string original = openDocument(3);
    // 45 passes the handler's checks (see ArgumentVectors), but real qpdf exits with status 2,
    // which becomes the 500 reply.
    testing::Recorder w = call(rotateHandler, R"({"angle": 45})");
    EXPECT_EQ(w.status, 500);
    EXPECT_EQ(w.body, errorReply("exit status 2"));
    EXPECT_EQ(currentPath(), original);
    EXPECT_FALSE(ws.canUndo());
}

TEST_F(QpdfEdits, ReorderReallyReorders) {
    realTools();
    struct Case {
        std::string pages;
        std::vector<int> order;
    };
    // "z-1" reverses the pages; "r1" is the last page and "r3" the first, so "r1,r3" gives {3,1}.
    // An empty range keeps every page in order. ":even" keeps the even positions of 1-z, which is
    // page 2.
    const Case cases[] = {
        {"3,1,2", {3, 1, 2}}, {"3 1 2", {3, 1, 2}}, {"3, 1,2", {3, 1, 2}}, {"z-1", {3, 2, 1}},
        {"r1,r3", {3, 1}},    {"2", {2}},           {"", {1, 2, 3}},      {"1-z:even", {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        openDocument(3);
        testing::Recorder w = call(reorderHandler, json::encode(json::Object{{"pages", c.pages}}));
        ASSERT_EQ(w.status, 200) << w.body;
        EXPECT_EQ(testing::lookAt(currentPath())->numbers, c.order);
    }
}

TEST_F(QpdfEdits, ReorderBeyondTheDocumentIsQpdfsToRefuse) {
    realTools();
    std::string original = openDocument(3);
    // Page 4 passes validation but is outside this three-page document; qpdf's failure leaves the
    // document in place.
    testing::Recorder w = call(reorderHandler, R"({"pages": "1,4"})");
    EXPECT_EQ(w.status, 500);
    EXPECT_EQ(currentPath(), original);
}

TEST_F(QpdfEdits, RepairRewritesTheDocument) {
    realTools();
    std::string original = openDocument(3);
    ASSERT_EQ(call(repairHandler, "{}").status, 200);
    // Repair always commits a new copy, even though the pages come out the same.
    EXPECT_NE(currentPath(), original);
    EXPECT_EQ(testing::lookAt(currentPath())->numbers, (std::vector<int>{1, 2, 3}));
}

TEST_F(QpdfEdits, EveryRangeWeAcceptIsARangeToQpdf) {
    // The accepted forms, each within a ten-page document, must be read by
    // qpdf as page ranges and never as file names or options.
    realTools();
    std::string in = tools.file("ten.pdf");
    writeFile(in, testing::numberedPdf(10));
    struct Case {
        std::string text;
        std::vector<int> pages;
    };
    // Spaces join ranges into one group, so "1-3 5-7:odd" is "1-3,5-7:odd": of the list
    // 1,2,3,5,6,7, the odd positions give 1,3,6. Likewise "1,3-5:even" keeps positions 2 and 4 of
    // 1,3,4,5, giving 3 and 5. "r3-r1" counts from the end, giving 8-10. Repeats stay, as in
    // "10-8,z", and "007" is page 7.
    const Case cases[] = {
        {"3,1,2", {3, 1, 2}},        {"1-z", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {"r3-r1", {8, 9, 10}},
        {"r10", {1}},                {"1-9:odd", {1, 3, 5, 7, 9}},          {"1,3-5:even", {3, 5}},
        {"1-3 5-7:odd", {1, 3, 6}}, {"10-8,z", {10, 9, 8, 10}},            {"007", {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Every case writes the same output file; each run overwrites the previous one.
        std::string out = tools.file("out.pdf");
        Status written = qpdfPages(in, out, c.text);
        ASSERT_TRUE(written.ok()) << written.error().message;
        EXPECT_EQ(testing::lookAt(out)->numbers, c.pages);
    }
}

TEST_F(QpdfEdits, AwkwardPasswordsProtectAndUnlock) {
    realTools();
    // Passwords shaped like options or argument files, with quotes, backslashes, padding, markup
    // or non-ASCII text, must all survive the trip through the job file.
    const std::string passwords[] = {
        "-starts-with-dash",
        "--help",
        "@/etc/passwd",
        "quo\"te's",
        "back\\slash\\",
        " padded ",
        "<tag>&amp;",
        "p\xc3\xa4ssw\xc3\xb6rd \xe5\xaf\x86\xe7\xa0\x81 \xf0\x9f\x94\x91",
        "line\xe2\x80\xa8separator",
    };
    for (const std::string& password : passwords) {
        SCOPED_TRACE(password);
        std::string original = openDocument(3);
        const std::string body = json::encode(json::Object{{"password", password}});
        testing::Recorder protectedReply = call(protectHandler, body);
        ASSERT_EQ(protectedReply.status, 200) << protectedReply.body;
        std::string locked = currentPath();

        // Exit status 0: a password is needed to open it.
        EXPECT_TRUE(testing::realQpdfRun({"--requires-password", locked}).status.ok());
        // The password travels in a file here as well, so the dash-leading ones cannot be taken
        // for options.
        tools::Output with =
            testing::realQpdfRun({"--password-file=" + passwordFile(password), "--show-encryption", locked});
        ASSERT_TRUE(with.status.ok()) << with.text;
        // "R = 6" together with AESv3 is 256-bit AES, and the same password is accepted as both
        // owner and user password.
        EXPECT_NE(with.text.find("R = 6\n"), std::string::npos) << with.text;
        EXPECT_NE(with.text.find("Supplied password is owner password"), std::string::npos) << with.text;
        EXPECT_NE(with.text.find("Supplied password is user password"), std::string::npos) << with.text;
        EXPECT_NE(with.text.find("file encryption method: AESv3"), std::string::npos) << with.text;

        // A wrong password fails inside qpdf: 500, no new copy, and no history step.
        testing::Recorder wrong = call(unlockHandler, R"({"password": "not it"})");
        EXPECT_EQ(wrong.status, 500);
        EXPECT_EQ(currentPath(), locked);

        testing::Recorder unlocked = call(unlockHandler, body);
        ASSERT_EQ(unlocked.status, 200) << unlocked.body;
        tools::Output plain = testing::realQpdfRun({"--show-encryption", currentPath()});
        EXPECT_TRUE(plain.status.ok()) << plain.text;
        EXPECT_EQ(plain.text, "File is not encrypted");
        EXPECT_EQ(testing::lookAt(currentPath())->numbers, (std::vector<int>{1, 2, 3}));

        // Two undos (protect and unlock) return to the upload, which shows the failed unlock added
        // no step.
        ASSERT_TRUE(ws.undo());
        ASSERT_TRUE(ws.undo());
        EXPECT_EQ(currentPath(), original);
        // No job file is left behind after any of the three runs.
        EXPECT_TRUE(workFiles("job-").empty());
    }
}

TEST_F(QpdfEdits, UnlockWithTheEmptyPasswordOpensAnOwnerOnlyLock) {
    realTools();
    std::string plain = tools.file("plain.pdf");
    std::string locked = ws.join("upload-locked.pdf");
    writeFile(plain, testing::numberedPdf(2));
    // An empty user password with owner password "owner" gives a file that opens without a
    // password, so unlocking with "" succeeds.
    ASSERT_TRUE(testing::realQpdfRun({"--encrypt", "", "owner", "256", "--", plain, locked}).status.ok());
    ws.open(locked, "locked.pdf");

    ASSERT_EQ(call(unlockHandler, R"({"password": ""})").status, 200);
    EXPECT_EQ(testing::realQpdfRun({"--show-encryption", currentPath()}).text, "File is not encrypted");
}

TEST_F(QpdfEdits, PathsThatAreNotUtf8StillReachQpdf) {
    // A working copy named with raw bytes cannot be written as a JSON
    // string; it goes beside the job file instead.
    realTools();
    // A directory name and a file name holding bytes that are not valid UTF-8.
    std::string dir = tools.file("odd-\xff-dir");
    std::filesystem::create_directory(dir);
    workspace::Workspace odd(dir);
    std::string in = odd.join("upload-\xfe.pdf");
    writeFile(in, testing::numberedPdf(2));
    odd.open(in, "doc.pdf");

    auto edit = [&odd](Handler handler, const std::string& body) {
        testing::StringBody reader(body);
        http::Request request = testing::makeRequest("POST", "/local-api/edit");
        request.body = &reader;
        testing::Recorder w;
        handler(w, request, odd);
        return w;
    };
    ASSERT_EQ(edit(protectHandler, R"({"password": "pw"})").status, 200);
    std::string locked = odd.currentCopy()->path;
    tools::Output shown = testing::realQpdfRun({"--password-file=" + passwordFile("pw"), "--show-encryption", locked});
    EXPECT_NE(shown.text.find("Supplied password is user password"), std::string::npos) << shown.text;

    // The real qpdf is replaced by the recording one; fakeQpdf removes the link first, so the
    // installed qpdf is not overwritten.
    recordingQpdf();
    ASSERT_EQ(edit(unlockHandler, R"({"password": "pw"})").status, 200);
    auto args = recordedArgs();
    // Three arguments: the job file, then the input and output paths. Those paths cannot be
    // written into the JSON, so they go on the command line.
    ASSERT_TRUE(args && args->size() == 3u);
    EXPECT_TRUE(args->at(0).starts_with("--job-json-file=" + dir + "/job-")) << args->at(0);
    EXPECT_EQ(args->at(1), locked);
    // The recording qpdf writes no output, yet the new copy is committed, and it is the one named
    // as output.
    EXPECT_EQ(args->at(2), odd.currentCopy()->path);
    // With the paths on the command line, the job holds only the decrypt request and the password.
    EXPECT_TRUE(*json::decodeFirstObject(readFile(jobCopy)) ==
                json::Object({{"decrypt", ""}, {"password", "pw"}}));
}

TEST(WritePrivateFile, OnlyTheOwnerMayReadIt) {
    testing::ScratchDir dir;
    std::string path = dir / "secret.json";
    // With umask 0 the resulting mode comes from the creation mode alone. The old umask is
    // restored straight after the call.
    mode_t old = ::umask(0);
    // The content ends in a NUL byte, 10 bytes in all; reading it back whole shows it is written
    // by length and not cut at the NUL.
    Status written = platform::writePrivateFile(path, std::string("{\"p\":\"x\"}\0", 10));
    ::umask(old);
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_EQ(readFile(path), std::string("{\"p\":\"x\"}\0", 10));
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(WritePrivateFile, NeverUsesAFileThatIsAlreadyThere) {
    testing::ScratchDir dir;
    std::string existing = dir / "existing";
    writeFile(existing, "theirs");
    // An existing file is refused with a "file exists" message and keeps its content.
    Status refused = platform::writePrivateFile(existing, "ours");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "open " + existing + ": file exists");
    EXPECT_EQ(readFile(existing), "theirs");

    // A link planted where the file will go must not lead the secret elsewhere.
    std::string link = dir / "link";
    // The link points at a target that does not exist. The write must fail and must not create the
    // target through the link.
    std::filesystem::create_symlink(dir / "target", link);
    EXPECT_FALSE(platform::writePrivateFile(link, "ours").ok());
    EXPECT_FALSE(std::filesystem::exists(dir / "target"));

    // A missing parent directory fails with the path included in the message, in the same "open
    // <path>: …" format.
    Status noDir = platform::writePrivateFile(dir / "missing/file", "ours");
    ASSERT_FALSE(noDir.ok());
    EXPECT_EQ(noDir.error().message, "open " + (dir / "missing/file") + ": no such file or directory");
}

}  // namespace
}  // namespace vellumo::operations
