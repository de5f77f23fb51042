// Merge: what qpdf is asked to join, what the user gets back, and the
// requests refused on the way.

#include "operations/merge.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "conversions_fixtures.h"

namespace vellumo::operations {
namespace {

using testing::readFile;
using testing::writeFile;
using testing::documents::formBody;
using testing::documents::FormPart;
using testing::documents::formType;
using testing::documents::pageTexts;
using testing::documents::textPdf;

// Tests the merge handler. It reads a multipart form, stores each files part in the work directory
// under a merge-<8 hex>- prefix, has qpdf join the current document with those uploads in form
// order, and makes the result the new current copy with one undo step. The merge helper sends the
// parts as a form, and storedUpload finds an upload on disk by its original name. The refusal
// cases pin down which failures happen before the body is read, and check that none of them
// touches the document, the history or the stored uploads.
class Merge : public testing::documents::DocumentTest {
protected:
    // Sends the parts as one multipart/form-data body whose boundary matches the Content-Type from
    // formType.
    testing::documents::Called merge(const std::vector<FormPart>& parts) {
        return call(mergeHandler, "/local-api/merge", formBody(parts), formType());
    }

    // The one stored upload whose name ends in "-<fileName>".
    std::string storedUpload(const std::string& fileName) const {
        std::vector<std::string> found;
        for (const std::string& name : workNames("merge-")) {
            if (name.ends_with("-" + fileName)) found.push_back(ws.join(name));
        }
        // Requiring exactly one match catches both a lost upload and two uploads sharing one
        // stored name.
        EXPECT_EQ(found.size(), 1u) << fileName;
        // With no match it returns an empty path, so the caller's later checks fail instead of
        // indexing an empty vector.
        return found.empty() ? "" : found.front();
    }
};

TEST_F(Merge, AppendsUploadsInUploadOrder) {
    recording("qpdf");
    const std::string original = openDocument({"Alpha one", "Alpha two"});

    // The comment part has no file name, so it is a plain field that the merge must skip.
    const auto called = merge({
        {"files", "a.pdf", textPdf({"Bravo one"})},
        {"comment", std::nullopt, "not a file"},
        {"files", "b.pdf", textPdf({"Charlie one", "Charlie two"})},
    });

    ASSERT_EQ(called.reply.status, 200) << called.reply.body;
    EXPECT_EQ(called.reply.body, okReply());
    const std::string merged = currentPath();
    // Merged files are named merged-<digits>-<8 hex>.pdf.
    EXPECT_TRUE(std::regex_match(merged, std::regex(".*/merged-[0-9]+-[0-9a-f]{8}\\.pdf"))) << merged;
    for (const std::string& name : workNames("merge-")) {
        // Stored uploads keep the client's file name after the random 8-hex prefix.
        EXPECT_TRUE(std::regex_match(name, std::regex("merge-[0-9a-f]{8}-[ab]\\.pdf"))) << name;
    }
    const std::string a = storedUpload("a.pdf");
    const std::string b = storedUpload("b.pdf");
    EXPECT_EQ(readFile(a), textPdf({"Bravo one"}));

    const std::vector<std::vector<std::string>> expected = {
        {"--empty", "--pages", original, "1-z", a, "1-z", b, "1-z", "--", merged}};
    EXPECT_EQ(runsOf("qpdf"), expected);
    EXPECT_EQ(pageTexts(merged),
              (std::vector<std::string>{"Alpha one", "Alpha two", "Bravo one", "Charlie one", "Charlie two"}));
    // The display name stays that of the document opened first.
    EXPECT_EQ(ws.currentCopy()->name, "doc.pdf");

    ASSERT_TRUE(ws.undo());
    EXPECT_EQ(currentPath(), original);
}

// Two uploads both named scan.pdf must not overwrite each other. The random part of the stored
// name keeps them apart, and the set comparison ignores which content got which name.
TEST_F(Merge, SameNamedUploadsAreStoredApart) {
    requireReal("qpdf");
    openDocument({"Alpha"});

    const auto called = merge({
        {"files", "scan.pdf", textPdf({"First scan"})},
        {"files", "scan.pdf", textPdf({"Second scan"})},
    });

    ASSERT_EQ(called.reply.status, 200) << called.reply.body;
    const std::vector<std::string> stored = workNames("merge-");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NE(stored[0], stored[1]);
    const std::set<std::string> contents = {readFile(ws.join(stored[0])), readFile(ws.join(stored[1]))};
    EXPECT_EQ(contents, (std::set<std::string>{textPdf({"First scan"}), textPdf({"Second scan"})}));
    // Page order follows the order of the form, not the order of the stored names.
    EXPECT_EQ(pageTexts(currentPath()), (std::vector<std::string>{"Alpha", "First scan", "Second scan"}));
}

// With no files parts, qpdf still runs on the current document alone, which yields a new copy and
// one undo step.
TEST_F(Merge, WithoutUploadsTheCurrentDocumentIsCopied) {
    requireReal("qpdf");
    const std::string original = openDocument({"Alpha one", "Alpha two"});

    const auto called = merge({{"comment", std::nullopt, "nothing chosen"}});

    ASSERT_EQ(called.reply.status, 200) << called.reply.body;
    EXPECT_NE(currentPath(), original);
    EXPECT_EQ(pageTexts(currentPath()), (std::vector<std::string>{"Alpha one", "Alpha two"}));
    EXPECT_TRUE(ws.canUndo());
}

TEST_F(Merge, RefusedRequestsLeaveTheDocumentAlone) {
    requireReal("qpdf");
    struct Case {
        std::string what;
        bool document;
        bool qpdf;
        std::string contentType;
        std::string body;
        int status;
        std::string message;
        bool bodyRead;  // whether the whole body was read before the refusal
    };
    const std::string form = formBody({{"files", "a.pdf", textPdf({"Bravo"})}});
    const std::vector<Case> cases = {
        {"no document", false, true, formType(), form, 409, "Open a PDF first", false},
        {"not multipart", true, true, "application/json", "{}", 400,
         "request Content-Type isn't multipart/form-data", false},
        {"no qpdf", true, false, formType(), form, 501, "qpdf is not installed", true},
        {"not a PDF", true, true, formType(), formBody({{"files", "a.pdf", "plain text"}}), 500, "exit status 2",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opening drops the history; the case without a document comes first.
        const std::string original = c.document ? openDocument({"Alpha"}) : "";
        // PATH is narrowed only for the no-qpdf case, and the optional restores it when the
        // iteration ends.
        std::optional<testing::ScopedEnv> path;
        if (!c.qpdf) path.emplace("PATH", bin);
        const std::size_t storedBefore = workNames("merge-").size();

        const auto called = call(mergeHandler, "/local-api/merge", c.body, c.contentType);

        EXPECT_EQ(called.reply.status, c.status);
        EXPECT_EQ(called.reply.body, errorReply(c.message));
        // The no-document and wrong-Content-Type refusals happen before the body is read. The
        // missing-qpdf and bad-PDF failures come after the whole form has been parsed.
        EXPECT_EQ(called.bodyRead == c.body.size(), c.bodyRead) << called.bodyRead;
        EXPECT_EQ(currentPath(), original);
        EXPECT_FALSE(ws.canUndo());
        if (!c.qpdf) {
            // The count is unchanged, so the qpdf lookup comes before any upload is written.
            EXPECT_EQ(workNames("merge-").size(), storedBefore);
        }
    }
}

TEST_F(Merge, UploadThatCannotBeStoredIs500) {
    requireReal("qpdf");
    const std::string document = scratch / "doc.pdf";
    writeFile(document, textPdf({"Alpha"}));
    ws.open(document, "doc.pdf");
    // Removing the work directory makes storing the upload fail. The reply then carries the open
    // error with the generated stored name, and the document stays in place.
    std::filesystem::remove_all(workDir);

    const auto called = merge({{"files", "a.pdf", textPdf({"Bravo"})}});

    EXPECT_EQ(called.reply.status, 500);
    EXPECT_TRUE(std::regex_match(called.reply.body,
                                 std::regex(".*\"open " + workDir + "/merge-[0-9a-f]{8}-a\\.pdf: no such file or "
                                            "directory\".*\n")))
        << called.reply.body;
    EXPECT_EQ(currentPath(), document);
}

}  // namespace
}  // namespace vellumo::operations
