// Page lists: reading them, turning the pages kept into qpdf ranges, and the
// delete and extract requests built on them.

#include "operations/page_sets.h"

#include <gtest/gtest.h>

#include "qpdf_edits_fixture.h"

namespace vellumo::operations {
namespace {

using testing::readFile;

// The chosen pages as "1,2,3", or the error.
std::string chosenPages(std::string_view text, std::int64_t pageCount) {
    Result<PageSet> set = parsePageSet(text, pageCount);
    if (!set) return "error: " + set.error().message;
    // A successful set always has one flag per page of the document, however few pages are chosen.
    EXPECT_EQ(set->size(), static_cast<std::size_t>(pageCount));
    std::string pages;
    for (std::size_t i = 0; i < set->size(); ++i) {
        // Flags are 0-based and pages are 1-based, so flag 0 is printed as page 1.
        if ((*set)[i]) pages += (pages.empty() ? "" : ",") + std::to_string(i + 1);
    }
    return pages;
}

TEST(ParsePageSet, ReadsPageLists) {
    struct Case {
        std::string text;
        std::string pages;
    };
    // Spaces around a dash and between digits are ignored (" 1 0 " is page 10). "z" or a missing
    // end means the last page. A leading "+" and leading zeros are accepted. Repeated and
    // unordered items merge into one sorted set, so "10,1" gives "1,10".
    const Case cases[] = {
        {"1-3,5", "1,2,3,5"},
        {"1 - 3", "1,2,3"},
        {" 1 0 ", "10"},
        {"5-", "5,6,7,8,9,10"},
        {"5-z", "5,6,7,8,9,10"},
        {"+3", "3"},
        {"03", "3"},
        {"2-+4", "2,3,4"},
        {"1-1", "1"},
        {"0010-z", "10"},
        {"3,3,2-4,1-3", "1,2,3,4"},
        {"10,1", "1,10"},
        {"1-z", "1,2,3,4,5,6,7,8,9,10"},
    };
    for (const Case& c : cases) EXPECT_EQ(chosenPages(c.text, 10), c.pages) << c.text;
}

TEST(ParsePageSet, TheFirstBadItemDecidesTheError) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Tabs and newlines are not treated as spaces, "Z" is not "z", and numbers too large to hold
    // are rejected rather than wrapped. Items are checked left to right, so "0,-3" reports the bad
    // number and "-3,0" reports the bad range.
    const Case cases[] = {
        {"", "page list is empty"},
        {"   ", "page list is empty"},
        {"0", "invalid page number"},
        {"11", "invalid page number"},
        {"z", "invalid page number"},
        {"1,,2", "invalid page number"},
        {"1,", "invalid page number"},
        {",1", "invalid page number"},
        {"1,\t2", "invalid page number"},
        {"1\n", "invalid page number"},
        {"3a", "invalid page number"},
        {"99999999999999999999", "invalid page number"},
        {"-3", "invalid page range"},
        {"2-3-4", "invalid page range"},
        {"1-Z", "invalid page range"},
        {"a-3", "invalid page range"},
        {"1-\t3", "invalid page range"},
        {"1-99999999999999999999", "invalid page range"},
        {"3-1", "page range is outside the document"},
        {"0-2", "page range is outside the document"},
        {"8-12", "page range is outside the document"},
        {"2--3", "page range is outside the document"},
        {"+0-3", "page range is outside the document"},
        {"0,-3", "invalid page number"},
        {"-3,0", "invalid page range"},
        {"3-1,x", "page range is outside the document"},
        {"1,2,x", "invalid page number"},
    };
    for (const Case& c : cases) EXPECT_EQ(chosenPages(c.text, 10), "error: " + c.error) << c.text;
}

TEST(ParsePageSet, ADocumentWithoutPagesHasNoValidItem) {
    // With no pages, a single number is reported as invalid, but a range is reported as outside
    // the document.
    EXPECT_EQ(chosenPages("1", 0), "error: invalid page number");
    EXPECT_EQ(chosenPages("1-z", 0), "error: page range is outside the document");
}

TEST(RangesFromKeep, OneTextPerRunOfKeptPages) {
    struct Case {
        std::vector<int> kept;
        std::int64_t pageCount;
        std::vector<std::string> ranges;
    };
    // Each run of consecutive kept pages becomes "a-b", or "a" when the run is one page long. A
    // run ending on the last page is written with "z" ({9,10} gives "9-z"), but a lone last page
    // stays "10". A one-page document keeping its only page gives "1".
    const Case cases[] = {
        {{4, 6, 7, 8, 9, 10}, 10, {"4", "6-z"}},
        {{10}, 10, {"10"}},
        {{}, 10, {}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, {"1-z"}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 10, {"1-9"}},
        {{1, 10}, 10, {"1", "10"}},
        {{9, 10}, 10, {"9-z"}},
        {{2, 3, 5}, 10, {"2-3", "5"}},
        {{1}, 1, {"1"}},
    };
    for (const Case& c : cases) {
        PageSet keep(static_cast<std::size_t>(c.pageCount));
        // Pages are listed 1-based and stored at index page-1 in a set sized to the page count.
        for (int page : c.kept) keep[static_cast<std::size_t>(page - 1)] = true;
        EXPECT_EQ(rangesFromKeep(keep, c.pageCount), c.ranges) << ::testing::PrintToString(c.kept);
    }
}

class PageSets : public testing::WorkspaceTest {
protected:
    // Builds a GET for the extract route with token "t" and the given query appended, then runs
    // the handler into a recorder.
    testing::Recorder extract(const std::string& query) {
        http::Request request = testing::makeRequest("GET", "/local-api/extract?token=t" + query);
        testing::Recorder w;
        extractHandler(w, request, ws);
        return w;
    }
};

TEST_F(PageSets, DeleteHandsQpdfThePagesToKeep) {
    if (testing::realQpdf.empty()) GTEST_SKIP() << "qpdf counts the pages";
    recordingQpdf();
    struct Case {
        std::string body;
        std::string kept;  // the range argument, or the 422 message
    };
    // Each body gives either the range qpdf must keep or the 422 message. Deleting "1-3,5" of 10
    // keeps "4,6-z". A whole number, even 3.0, is read as that page. A fraction, 1e7, true, null,
    // an array, an object or a missing key all give "invalid page number". Choosing all ten pages
    // is refused with its own message.
    const Case cases[] = {
        {R"({"pages": "1-3,5"})", "4,6-z"},
        {R"({"pages": "1 - 3"})", "4-z"},
        {R"({"pages": "10"})", "1-9"},
        {R"({"pages": "1"})", "2-z"},
        {R"({"pages": "2-9"})", "1,10"},
        {R"({"pages": "5-"})", "1-4"},
        {R"({"pages": "5-z"})", "1-4"},
        {R"({"pages": "+3"})", "1-2,4-z"},
        {R"({"pages": "03"})", "1-2,4-z"},
        {R"({"pages": 3})", "1-2,4-z"},
        {R"({"pages": 3.0})", "1-2,4-z"},
        {R"({"pages": "1-z"})", "Cannot delete every page"},
        {R"({"pages": "1-10"})", "Cannot delete every page"},
        {R"({"pages": "0"})", "invalid page number"},
        {R"({"pages": "11"})", "invalid page number"},
        {R"({"pages": "z"})", "invalid page number"},
        {R"({"pages": "-3"})", "invalid page range"},
        {R"({"pages": "2-3-4"})", "invalid page range"},
        {R"({"pages": "3-1"})", "page range is outside the document"},
        {R"({"pages": "0-2"})", "page range is outside the document"},
        {R"({"pages": "8-12"})", "page range is outside the document"},
        {R"({"pages": "1,,2"})", "invalid page number"},
        {R"({"pages": "1,"})", "invalid page number"},
        {R"({"pages": "1,\t2"})", "invalid page number"},
        {R"({"pages": ""})", "page list is empty"},
        {R"({"pages": "   "})", "page list is empty"},
        {R"({})", "invalid page number"},
        {R"(null)", "invalid page number"},
        {R"({"pages": null})", "invalid page number"},
        {R"({"pages": [1]})", "invalid page number"},
        {R"({"pages": {"1": true}})", "invalid page number"},
        {R"({"pages": 2.5})", "invalid page number"},
        {R"({"pages": 1e7})", "invalid page number"},
        {R"({"pages": true})", "invalid page number"},
        {R"({"pages": "@/etc/passwd"})", "invalid page number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::filesystem::remove(argvLog);
        // A fresh ten-page document is opened for every case, and its path is the input qpdf must
        // receive.
        std::string in = openDocument(10);
        testing::Recorder w = call(deleteHandler, c.body);
        if (w.status == 200) {
            EXPECT_EQ(w.body, okReply());
            std::string out = currentPath();
            EXPECT_TRUE(std::filesystem::path(out).filename().string().starts_with("deleted-")) << out;
            // In qpdf's --pages syntax "." stands for the primary input, so the kept pages are
            // taken from the open document and written to the new "deleted-" file.
            EXPECT_EQ(recordedArgs(), (std::vector<std::string>{in, "--pages", ".", c.kept, "--", out}));
            // A successful delete adds one undo step, and undoing it brings back the original
            // path.
            ASSERT_TRUE(ws.undo());
            EXPECT_EQ(currentPath(), in);
        } else {
            EXPECT_EQ(w.status, 422);
            EXPECT_EQ(w.body, errorReply(c.kept));
            // A refused list never runs qpdf, keeps the document and leaves nothing to undo.
            EXPECT_EQ(recordedArgs(), std::nullopt);
            EXPECT_EQ(currentPath(), in);
            EXPECT_FALSE(ws.canUndo());
        }
    }
}

TEST_F(PageSets, DeleteRemovesThePages) {
    realTools();
    std::string original = openDocument(10);
    testing::Recorder w = call(deleteHandler, R"({"pages": "1-3,5"})");
    ASSERT_EQ(w.status, 200) << w.body;
    // The pages left carry the numbers 4 and 6 to 10, and the copy keeps its name although its
    // file changed.
    EXPECT_EQ(testing::lookAt(currentPath())->numbers, (std::vector<int>{4, 6, 7, 8, 9, 10}));
    EXPECT_EQ(ws.currentCopy()->name, "doc.pdf");
    ASSERT_TRUE(ws.undo());
    EXPECT_EQ(currentPath(), original);
}

TEST_F(PageSets, DeleteFailures) {
    // No document: answered before the body is read.
    testing::Recorder none = call(deleteHandler, "not json");
    EXPECT_EQ(none.status, 409);
    EXPECT_EQ(none.body, errorReply("Open a PDF first"));
    EXPECT_EQ(bodyConsumed, 0u);

    std::string original = openDocument(10);
    testing::Recorder unreadable = call(deleteHandler, "");
    EXPECT_EQ(unreadable.status, 400);
    EXPECT_EQ(unreadable.body, errorReply("EOF"));

    // Nothing on PATH counts pages.
    testing::Recorder uncounted = call(deleteHandler, R"({"pages": "1"})");
    EXPECT_EQ(uncounted.status, 501);
    EXPECT_EQ(uncounted.body, errorReply("page count requires qpdf or pdfinfo"));

    if (testing::realPdfinfo.empty() || testing::realQpdf.empty()) GTEST_SKIP() << "qpdf and pdfinfo are needed";
    // With pdfinfo the count succeeds, but the edit still needs qpdf, so the reply is 500 with the
    // install hint.
    tools.linkReal("pdfinfo");
    testing::Recorder noQpdf = call(deleteHandler, R"({"pages": "1"})");
    EXPECT_EQ(noQpdf.status, 500);
    EXPECT_EQ(noQpdf.body, errorReply("qpdf is not installed. Run Install-Dependencies.ps1"));

    recordingQpdf("exit 2");
    testing::Recorder failed = call(deleteHandler, R"({"pages": "1"})");
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, errorReply("exit status 2"));

    // None of the failures changed the document or added an undo step.
    EXPECT_EQ(currentPath(), original);
    EXPECT_FALSE(ws.canUndo());
}

TEST_F(PageSets, ExtractDownloadsTheChosenPages) {
    realTools();
    std::string original = openDocument(10);
    testing::Recorder w = extract("&pages=2-4");
    ASSERT_EQ(w.status, 200) << w.body;
    EXPECT_EQ(w.headers.get("Content-Type"), "application/pdf");
    EXPECT_EQ(w.headers.get("Content-Disposition"), "attachment; filename=extracted-pages.pdf");
    // The extracted file is served without a Cache-Control header, with a Content-Length equal to
    // its size.
    EXPECT_FALSE(w.headers.has("Cache-Control"));

    std::vector<std::string> written = workFiles("extracted-");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(readFile(written[0]), w.body);
    EXPECT_EQ(w.headers.get("Content-Length"), std::to_string(w.body.size()));
    EXPECT_EQ(testing::lookAt(written[0])->numbers, (std::vector<int>{2, 3, 4}));

    // Extracting writes a separate "extracted-" file and leaves the open document and the undo
    // history untouched.
    EXPECT_EQ(currentPath(), original);
    EXPECT_FALSE(ws.canUndo());
}

TEST_F(PageSets, ExtractHandsQpdfTheRangeText) {
    // The fake loops to its last argument, the output path, and writes a bare PDF header there. In
    // printf, "%%" prints a single "%".
    recordingQpdf("for last; do :; done; printf '%%PDF-1.4\\n' > \"$last\"");
    struct Case {
        std::string query;
        std::vector<std::string> ranges;
    };
    // Range text reaches qpdf without being parsed as a page list. A missing or empty value gives
    // no range argument. "3+1" arrives as the same "3,1" as "3%2C1", and qpdf's own syntax
    // "r1-1:odd" passes through unchanged.
    const Case cases[] = {
        {"", {}},
        {"&pages=", {}},
        {"&pages=2-4", {"2-4"}},
        {"&pages=3%2C1", {"3,1"}},
        {"&pages=3+1", {"3,1"}},
        {"&pages=r1-1%3Aodd", {"r1-1:odd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        std::filesystem::remove(argvLog);
        std::string in = openDocument(3);
        testing::Recorder w = extract(c.query);
        ASSERT_EQ(w.status, 200) << w.body;
        auto args = recordedArgs();
        ASSERT_TRUE(args && !args->empty());
        std::vector<std::string> expected{in, "--pages", "."};
        expected.insert(expected.end(), c.ranges.begin(), c.ranges.end());
        // The output path is taken from the recorded arguments because its name is generated.
        expected.insert(expected.end(), {"--", args->back()});
        EXPECT_EQ(*args, expected);
        EXPECT_TRUE(std::filesystem::path(args->back()).filename().string().starts_with("extracted-"));
        EXPECT_EQ(w.body, "%PDF-1.4\n");
    }
}

TEST_F(PageSets, ExtractRefusals) {
    // Without an open document the reply is 409.
    testing::Recorder none = extract("&pages=1");
    EXPECT_EQ(none.status, 409);
    EXPECT_EQ(none.body, errorReply("Open a PDF first"));

    std::string original = openDocument(3);
    testing::Recorder missing = extract("&pages=1");
    EXPECT_EQ(missing.status, 500);
    EXPECT_EQ(missing.body, errorReply("qpdf is not installed. Run Install-Dependencies.ps1"));

    recordingQpdf();
    // A value starting with "@" or "--", holding "@" after a comma or space, holding a newline, or
    // consisting of "." is refused with 422. These are values qpdf could read as a file argument
    // or an option instead of a range.
    for (std::string query : {"&pages=%40%2Fetc%2Fpasswd", "&pages=--help", "&pages=1%2C%40x", "&pages=1+--help",
                              "&pages=1%0A@x", "&pages=."}) {
        testing::Recorder w = extract(query);
        EXPECT_EQ(w.status, 422) << query;
        EXPECT_EQ(w.body, errorReply("invalid page range")) << query;
    }
    // None of these refusals ran qpdf or wrote an "extracted-" file.
    EXPECT_EQ(recordedArgs(), std::nullopt);
    EXPECT_TRUE(workFiles("extracted-").empty());
    EXPECT_EQ(currentPath(), original);
}

}  // namespace
}  // namespace vellumo::operations
