// Signature validation with a stand-in validator: which reports count as
// answers, what counts as a failure, and what the validator is given.

#include "operations/signing.h"

#include <gtest/gtest.h>

#include "oneshot_fixture.h"

namespace vellumo::operations {
namespace {

using testing::documents::textPdf;

// Every call uploads a one-page PDF as the form part "file", under the name signed.pdf.
class Validation : public testing::oneshot::OneShotTest {
protected:
    testing::documents::Called validate() {
        return call(verifySignature, "/verify", testing::documents::formBody({{"file", "signed.pdf", textPdf({"S"})}}),
                    testing::documents::formType());
    }
};

TEST_F(Validation, ReportIsTheAnswerWhateverTheExitCode) {
    struct Case {
        std::string validator;
        int status;
        std::string body;
    };
    // The report is trimmed of surrounding white space, and ok follows whether the exit status was
    // zero. Text on standard error counts as a report. A blank report with a non-zero exit, or a
    // validator killed by a signal, becomes a 500 error carrying only the status.
    const std::vector<Case> cases = {
        {"printf 'Field 1: VellumoSignature\\nThe signature is judged INVALID.\\n'; exit 1", 200,
         R"({"ok":false,"output":"Field 1: VellumoSignature\nThe signature is judged INVALID."})"},
        {"echo '  judged VALID  '; echo; exit 0", 200, R"({"ok":true,"output":"judged VALID"})"},
        {"echo 'Error: Validation failed' >&2; exit 1", 200, R"({"ok":false,"output":"Error: Validation failed"})"},
        {"exit 0", 200, R"({"ok":true,"output":""})"},
        {"echo '   '; exit 2", 500, R"({"error":"exit status 2","ok":false})"},
        {"kill -KILL $$", 500, R"({"error":"signal: killed","ok":false})"},
    };
    for (const Case& c : cases) {
        // The argument log is cleared so runsOf sees only this case's run. The upload is removed
        // at the end of the loop so that uploadOf finds the next case's upload.
        std::filesystem::remove(argsLog("pyhanko"));
        recordingRuns("pyhanko", c.validator);
        const auto called = validate();
        EXPECT_EQ(called.reply.status, c.status) << c.validator;
        EXPECT_EQ(called.reply.body, c.body + "\n") << c.validator;
        const auto runs = runsOf("pyhanko");
        ASSERT_EQ(runs.size(), 1u) << c.validator;
        const std::string upload = uploadOf("signed.pdf");
        // The validator receives exactly these four arguments, with the uploaded file last.
        EXPECT_EQ(runs[0], (std::vector<std::string>{"sign", "validate", "--pretty-print", upload}));
        std::filesystem::remove(upload);
    }
    expectNoDocument();
}

TEST_F(Validation, ValidatorThatCannotStartAnswers500) {
    // The script's interpreter line names a file that does not exist. The program is found on the
    // search path but cannot start, so the error comes from starting it, not from its exit status.
    const std::string broken = bin + "/pyhanko";
    testing::writeFile(broken, "#!" + (scratch / "no-such-interpreter") + "\n");
    // owner_all grants the owner read, write and execute, so the script is found as a program.
    std::filesystem::permissions(broken, std::filesystem::perms::owner_all);
    const auto called = validate();
    EXPECT_EQ(called.reply.status, 500);
    EXPECT_EQ(called.reply.body, errorReply("fork/exec " + broken + ": no such file or directory"));
}

TEST_F(Validation, MissingValidatorOrFile) {
    // With pyhanko absent the reply is 501, yet the upload has already been stored, as the check
    // on signed.pdf below shows.
    onlyScratchOnPath();
    const auto missing = validate();
    EXPECT_EQ(missing.reply.status, 501);
    EXPECT_EQ(missing.reply.body, errorReply("pyHanko is not installed"));
    EXPECT_FALSE(uploadOf("signed.pdf").empty());

    fake("pyhanko", "exit 0");
    // The part is named "pdf" instead of "file", so the handler finds no file and answers 400.
    const auto noFile = call(verifySignature, "/verify",
                             testing::documents::formBody({{"pdf", "signed.pdf", textPdf({"S"})}}),
                             testing::documents::formType());
    EXPECT_EQ(noFile.reply.status, 400);
    EXPECT_EQ(noFile.reply.body, errorReply("http: no such file"));
}

}  // namespace
}  // namespace vellumo::operations
