// One-shot protect, unlock and repair with the real qpdf: what qpdf is
// given (passwords only inside a private job file), what comes back, and
// where the password is read from.

#include <gtest/gtest.h>

#include <regex>

#include "oneshot_fixture.h"
#include "operations/process_upload.h"

namespace vellumo::operations {
namespace {

using testing::readFile;
using testing::writeFile;
using testing::documents::FormPart;
using testing::documents::realProgram;
using testing::documents::textPdf;

// Drives processUpload for protect, unlock and repair with the real qpdf behind a recording
// wrapper that logs each run and copies any job file. Protect and unlock must give qpdf a single
// --job-json-file argument. It names a mode-600 job-<16 hex>.json file in the work directory,
// removed after the run, so passwords never appear among the arguments. handedJob verifies this
// handover and returns the job's remaining keys for comparison. Repair passes the input and output
// paths directly. Each test then examines the download with qpdf and confirms that nothing was
// opened in the workspace.
class OneShotQpdf : public testing::oneshot::OneShotTest {
protected:
    void SetUp() override {
        // Without qpdf the whole suite is skipped. Otherwise the recording qpdf is placed first on
        // PATH for every test.
        if (realProgram("qpdf").empty()) GTEST_SKIP() << "qpdf is not installed";
        recordingRuns("qpdf");
    }

    static tools::Output qpdf(const std::vector<std::string>& args) {
        // Calls the real qpdf directly, past the recorder, so these runs never appear in runsOf.
        return tools::runOutput(testing::oneshot::systemProgram("qpdf"), args);
    }

    // A document locked with the real qpdf, for unlocking.
    std::string lockedPdf(const std::vector<std::string>& encryptArgs) {
        const std::string plain = scratch / "plain.pdf";
        const std::string locked = scratch / "locked.pdf";
        writeFile(plain, textPdf({"Secret page"}));
        // The encryption arguments come before the input and output files, following qpdf's
        // --encrypt … -- form.
        std::vector<std::string> args = encryptArgs;
        args.push_back(plain);
        args.push_back(locked);
        const tools::Output made = qpdf(args);
        EXPECT_TRUE(made.status.ok()) << made.text;
        return readFile(locked);
    }

    // The one job qpdf was given: checks how it was handed over and returns
    // it, file names left out.
    std::optional<json::Object> handedJob(const std::string& in, const std::string& out) {
        const auto runs = runsOf("qpdf");
        EXPECT_EQ(runs.size(), 1u);
        // Anything other than one run with one argument means paths or passwords were passed on
        // the command line.
        if (runs.size() != 1 || runs[0].size() != 1) {
            ADD_FAILURE() << "expected one argument";
            return std::nullopt;
        }
        const std::string flag = "--job-json-file=";
        EXPECT_TRUE(std::regex_match(runs[0][0], std::regex("--job-json-file=.*/job-[0-9a-f]{16}\\.json")))
            << runs[0][0];
        const std::string job = runs[0][0].substr(flag.size());
        EXPECT_EQ(std::filesystem::path(job).parent_path(), workDir);
        // jobMode holds stat's octal permission bits plus a newline, and 600 means only the owner
        // can read the password.
        EXPECT_EQ(readFile(jobMode()), "600\n");
        // The handler removed the job file once qpdf ended, so only the copy made by the wrapper
        // remains.
        EXPECT_FALSE(std::filesystem::exists(job));
        EXPECT_EQ(workNames("job-"), std::vector<std::string>{});

        Result<jmap> written = json::decodeFirstObject(readFile(jobCopy()));
        if (!written) {
            ADD_FAILURE() << readFile(jobCopy());
            return std::nullopt;
        }
        // Input and output are per-run paths, so they are checked separately and erased before the
        // rest of the job is compared.
        EXPECT_EQ(written->at("inputFile").asString(), in);
        EXPECT_EQ(written->at("outputFile").asString(), out);
        written->erase("inputFile");
        written->erase("outputFile");
        return *written;
    }

    std::string onlyOutput(const std::string& action) {
        // Outputs are named <action>-…, and each case empties the work directory first, so exactly
        // one is expected.
        const std::vector<std::string> outs = workNames(action + "-");
        EXPECT_EQ(outs.size(), 1u) << action;
        return outs.empty() ? "" : ws.join(outs[0]);
    }
};

json::Object lockJob(const std::string& password) {
    // Both passwords take the one form value, and the empty 256bit object asks for AES-256 with
    // default options.
    return {{"encrypt", json::Object{{"256bit", json::Object{}}, {"ownerPassword", password},
                                     {"userPassword", password}}}};
}

TEST_F(OneShotQpdf, ProtectLocksWithThePasswordWhichNeverShowsInTheArguments) {
    struct Case {
        std::string name;
        std::vector<FormPart> fields;
        std::string password;  // what qpdf should lock with
    };
    // The secret mixes a space, non-ASCII bytes, a flag-like token and quotes, all of which would
    // break or leak on a command line.
    const std::string secret = "pw \xc3\xbc -x \"q\"";
    const std::vector<Case> cases = {
        {"a password", {{"password", std::nullopt, secret}}, secret},
        // Not refused: the document is locked with empty passwords.
        {"an empty password", {{"password", std::nullopt, ""}}, ""},
        {"no password field", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(argsLog("qpdf"));
        // Each case empties the work directory so that uploadOf and onlyOutput see only this
        // case's files.
        for (const std::string& name : workNames("")) std::filesystem::remove_all(ws.join(name));
        std::vector<FormPart> parts = c.fields;
        parts.push_back({"file", "Quarterly report.pdf", textPdf({"Numbers"})});

        const auto called = process("protect", parts);

        const std::string download = expectDownload(called, "protect-Quarterly report.pdf");
        const std::string out = onlyOutput("protect");
        EXPECT_EQ(readFile(out), called.reply.body);
        EXPECT_EQ(handedJob(uploadOf("Quarterly report.pdf"), out), lockJob(c.password));
        // An empty string is found in every argument, so the leak check runs only for a real
        // password.
        if (!c.password.empty()) {
            for (const auto& run : runsOf("qpdf")) {
                for (const std::string& arg : run) EXPECT_EQ(arg.find(c.password), std::string::npos) << arg;
            }
        }

        const tools::Output shown = qpdf({"--password=" + c.password, "--show-encryption", download});
        // R = 6 is the AES-256 security handler revision, and the supplied password being reported
        // as the user password shows that it opens the file.
        EXPECT_NE(shown.text.find("R = 6"), std::string::npos) << shown.text;
        EXPECT_NE(shown.text.find("Supplied password is user password"), std::string::npos) << shown.text;
        // qpdf --requires-password: 0 when a password is needed to open
        // the file, 3 when it is encrypted but opens without one.
        const tools::Output required = qpdf({"--requires-password", download});
        // With an empty user password the file stays encrypted yet opens freely, so qpdf exits
        // with 3.
        EXPECT_EQ(required.status.ok() ? "ok" : required.status.error().message,
                  c.password.empty() ? "exit status 3" : "ok");
        expectNoDocument();
    }
}

// Unlock sends decrypt with the form's password, or an empty password when the field is missing.
TEST_F(OneShotQpdf, UnlockWithTheRightPasswordOrNone) {
    const std::string secret = "open \xc3\xa9 sesame";
    struct Case {
        std::string name;
        std::vector<std::string> encryptArgs;
        std::vector<FormPart> fields;
        json::Object job;
    };
    const std::vector<Case> cases = {
        {"user password", {"--encrypt", secret, secret, "256", "--"}, {{"password", std::nullopt, secret}},
         {{"decrypt", ""}, {"password", secret}}},
        // Locked only against changes: the empty password opens it.
        {"no password field", {"--encrypt", "", "owner", "256", "--"}, {}, {{"decrypt", ""}, {"password", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(argsLog("qpdf"));
        for (const std::string& name : workNames("")) std::filesystem::remove_all(ws.join(name));
        std::vector<FormPart> parts = c.fields;
        parts.push_back({"file", "locked.pdf", lockedPdf(c.encryptArgs)});

        const auto called = process("unlock", parts);

        const std::string download = expectDownload(called, "unlock-locked.pdf");
        EXPECT_EQ(handedJob(uploadOf("locked.pdf"), onlyOutput("unlock")), c.job);
        // The exact text shows that the download carries no encryption at all.
        EXPECT_EQ(qpdf({"--show-encryption", download}).text, "File is not encrypted");
        const auto texts = testing::documents::pageTexts(download);
        EXPECT_EQ(texts, std::optional<std::vector<std::string>>({"Secret page"}));
    }
}

// qpdf's exit status 2 for a wrong password becomes a 501 reply, and the job file is removed on
// this failure too.
TEST_F(OneShotQpdf, WrongPasswordAnswers501AndLeavesNoJobFile) {
    const std::string locked = lockedPdf({"--encrypt", "right", "right", "256", "--"});
    const auto called = process("unlock", {{"password", std::nullopt, "wrong"}, {"file", "locked.pdf", locked}});
    EXPECT_EQ(called.reply.status, 501);
    EXPECT_EQ(called.reply.body, errorReply("exit status 2"));
    EXPECT_EQ(workNames("job-"), std::vector<std::string>{});
    EXPECT_EQ(runsOf("qpdf").size(), 1u);
    expectNoDocument();
}

// Query parameters are read before form fields, and the first value present wins even when empty.
// A later form value is ignored, and a part with a file name is not a value, which leaves the
// password empty.
TEST_F(OneShotQpdf, PasswordIsTheFirstValueWithTheQueryFirst) {
    struct Case {
        std::string name;
        std::string query;
        std::vector<FormPart> fields;
        std::string password;
    };
    const std::vector<Case> cases = {
        {"query before form", "?password=from%20query", {{"password", std::nullopt, "from form"}}, "from query"},
        {"empty query value still counts", "?password=", {{"password", std::nullopt, "from form"}}, ""},
        {"other query keys", "?level=strong&x=1", {{"password", std::nullopt, "from form"}}, "from form"},
        {"first of two form values", "",
         {{"password", std::nullopt, "first"}, {"password", std::nullopt, "second"}}, "first"},
        {"a file part is no value", "", {{"password", "password.txt", "in a file"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(argsLog("qpdf"));
        for (const std::string& name : workNames("")) std::filesystem::remove_all(ws.join(name));
        // Unlocking a document that is not locked succeeds whatever the
        // password, so only the job tells which one was read.
        std::vector<FormPart> parts = c.fields;
        parts.push_back({"file", "doc.pdf", textPdf({"Page"})});
        const auto called = process("unlock", parts, c.query);
        expectDownload(called, "unlock-doc.pdf");
        EXPECT_EQ(handedJob(uploadOf("doc.pdf"), onlyOutput("unlock")),
                  json::Object({{"decrypt", ""}, {"password", c.password}}));
    }
}

TEST_F(OneShotQpdf, PasswordsThatAreNotUtf8) {
    // AES-256 passwords are Unicode text: qpdf itself refuses other bytes
    // given as an argument, so nothing runs.
    const auto refused =
        process("protect", {{"password", std::nullopt, "\xff\xfe"}, {"file", "doc.pdf", textPdf({"P"})}});
    EXPECT_EQ(refused.reply.status, 501);
    EXPECT_EQ(refused.reply.body, errorReply("supplied password is not a valid Unicode password, which is required "
                                             "for 256-bit encryption"));
    // The recorder logged no run, so this refusal came before any qpdf process started.
    EXPECT_TRUE(runsOf("qpdf").empty());

    // A document locked with such bytes opens with the very same bytes.
    const std::string bytes = "\xff" "A";
    // --password-mode=bytes lets the real qpdf lock the file with the raw bytes.
    const std::string locked = lockedPdf({"--password-mode=bytes", "--encrypt", bytes, bytes, "256", "--"});
    const auto called = process("unlock", {{"password", std::nullopt, bytes}, {"file", "locked.pdf", locked}});
    const std::string download = expectDownload(called, "unlock-locked.pdf");
    // For unlock, a non-UTF-8 password is sent in passwordMode hex-bytes as lowercase hex of its
    // bytes: 0xff followed by A (0x41) gives ff41.
    EXPECT_EQ(handedJob(uploadOf("locked.pdf"), onlyOutput("unlock")),
              json::Object({{"decrypt", ""}, {"password", "ff41"}, {"passwordMode", "hex-bytes"}}));
    EXPECT_EQ(qpdf({"--show-encryption", download}).text, "File is not encrypted");
}

TEST_F(OneShotQpdf, RepairRewritesTheUploadOr501WithTheExitStatus) {
    const auto repaired = process("repair", {{"file", "scan 1.pdf", textPdf({"One", "Two"})}});
    const std::string download = expectDownload(repaired, "repair-scan 1.pdf");
    const std::string out = onlyOutput("repair");
    // Repair hands qpdf only the stored upload and the output path, with no job file.
    EXPECT_EQ(runsOf("qpdf"), (std::vector<std::vector<std::string>>{{uploadOf("scan 1.pdf"), out}}));
    EXPECT_EQ(testing::documents::pageTexts(download), std::optional<std::vector<std::string>>({"One", "Two"}));

    // qpdf ends with 3 when it had to work around damage.
    std::string damaged = textPdf({"One"});
    // Skips the 10 characters of startxref and its newline, then overwrites the offset's first
    // digit with 9. qpdf then finds no cross-reference table there, recovers, and exits with 3.
    damaged.replace(damaged.rfind("startxref\n") + 10, 1, "9");
    const auto failed = process("repair", {{"file", "damaged.pdf", damaged}});
    EXPECT_EQ(failed.reply.status, 501);
    EXPECT_EQ(failed.reply.body, errorReply("exit status 3"));
    expectNoDocument();
}

// The download is served like a static file. A Range of bytes 0-4 gives 206 with the first five
// bytes, %PDF-, plus the type, disposition and Last-Modified headers.
TEST_F(OneShotQpdf, DownloadFollowsTheStaticFileRules) {
    const std::string pdf = textPdf({"Ranged"});
    testing::StringBody body(testing::documents::formBody({{"file", "doc.pdf", pdf}}), 1 << 16);
    http::Request request = testing::makeRequest("POST", "/process/repair");
    request.headers.set("Content-Type", testing::documents::formType());
    request.headers.set("Range", "bytes=0-4");
    request.body = &body;
    testing::Recorder w;
    processUpload(w, request, ws, "repair");
    EXPECT_EQ(w.status, 206);
    EXPECT_EQ(w.body, "%PDF-");
    EXPECT_EQ(w.headers.get("Content-Type"), "application/pdf");
    EXPECT_EQ(w.headers.get("Content-Disposition"), workspace::dispositionHeader("attachment", "repair-doc.pdf"));
    EXPECT_TRUE(w.headers.get("Last-Modified").has_value());
}

}  // namespace
}  // namespace vellumo::operations
