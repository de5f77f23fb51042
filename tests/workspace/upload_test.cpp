/*
 * Tests uploadToTemp, which takes the first file part of a named multipart field, stores its bytes
 * in a workspace directory as upload-<8 hex>-<stem> and returns the declared file name and stored
 * path. It also tests fileInfo, which returns a file's size or the stat error. Each fixture test
 * works in its own WorkDir, wrapped by a Workspace, and checks the names, paths and contents that
 * come back. Tests of refusals and failed creates check that the directory stays empty. LongBody
 * feeds a body that is made as it is read, so the size limit can be tested without holding 512
 * MiB.
 */
#include "workspace/upload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "fixtures.h"

namespace vellumo::workspace {
namespace {

using testing::Part;
using testing::Posted;
using testing::WorkDir;

// Folds success and failure into one string, so a table of cases can compare a single value
// whichever way the call went.
std::string errorText(const Result<Upload>& result) {
    return result ? "stored " + result->path : result.error().message;
}

class UploadToTemp : public ::testing::Test {
protected:
    // The one entry of the work directory, which must look like
    // upload-<8 hex>-<stem>.
    std::string storedAs(const std::string& stem) {
        const std::vector<std::string> names = dir.names();
        EXPECT_EQ(names.size(), 1u);
        // Returning early keeps names[0] from being read when the count check has already failed.
        if (names.size() != 1) return "";
        EXPECT_TRUE(std::regex_match(names[0], std::regex("upload-[0-9a-f]{8}-(.*)")))
            << names[0];
        // Offset 16 skips "upload-" (7 characters), the 8 hex digits and the dash (7 + 8 + 1 =
        // 16), leaving only the stem.
        EXPECT_EQ(names[0].substr(16), stem);
        return workspace.join(names[0]);
    }

    WorkDir dir;
    Workspace workspace{dir.path()};
};

TEST_F(UploadToTemp, StoresTheFirstFileOfTheField) {
    const std::string pdf = testing::makePdf(2);
    // The plain "note" value comes before the file and is skipped. The second "file" part shares
    // the field name but must not replace the first.
    Posted posted({{"note", std::nullopt, "plain value"},
                   {"file", "first.pdf", pdf},
                   {"file", "second.pdf", "other"}});
    Result<Upload> upload = uploadToTemp(posted.request(), workspace, "file");
    ASSERT_TRUE(upload) << upload.error().message;
    EXPECT_EQ(upload->fileName, "first.pdf");
    EXPECT_EQ(upload->path, storedAs("first.pdf"));
    EXPECT_EQ(testing::readFile(upload->path), pdf);
}

TEST_F(UploadToTemp, StoredNamesNeverLeaveTheWorkDirectory) {
    struct Case {
        std::string declared;
        std::optional<std::string> fileName;  // as returned, where it is certain
        std::string stem;                     // as stored
    };
    // How far the parser reduces names written with "\\" or a drive is its
    // own matter; the stored name is ours.
    const std::vector<Case> cases = {
        {"../../../etc/evil.pdf", "evil.pdf", "evil.pdf"},
        {"a/b/", "b", "b"},
        {"..\\..\\evil.pdf", std::nullopt, "evil.pdf"},
        {"C:\\Users\\me\\scan.pdf", std::nullopt, "scan.pdf"},
        {"D:scan.pdf", std::nullopt, "scan.pdf"},
        // "." reaches us as it is; only the stored name falls back.
        {".", ".", "document.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declared);
        // Each case gets its own directory, so names() holds only the entry from this upload.
        WorkDir fresh;
        Workspace local(fresh.path());
        Posted posted({{"file", c.declared, "bytes"}});
        Result<Upload> upload = uploadToTemp(posted.request(), local, "file");
        ASSERT_TRUE(upload) << upload.error().message;
        if (c.fileName) {
            EXPECT_EQ(upload->fileName, *c.fileName);
        }
        const std::vector<std::string> names = fresh.names();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(std::regex_match(names[0], std::regex("upload-[0-9a-f]{8}-(.*)"))) << names[0];
        EXPECT_EQ(names[0].substr(16), c.stem);
        EXPECT_EQ(upload->path, local.join(names[0]));
        EXPECT_EQ(testing::readFile(upload->path), "bytes");
    }
}

TEST_F(UploadToTemp, TwoFieldsOfOneRequest) {
    // The form is read once; the second call uses what the first read.
    Posted posted({{"file", "doc.pdf", "document"}, {"cert", "me.p12", "certificate"}});
    Result<Upload> document = uploadToTemp(posted.request(), workspace, "file");
    Result<Upload> certificate = uploadToTemp(posted.request(), workspace, "cert");
    ASSERT_TRUE(document) << document.error().message;
    ASSERT_TRUE(certificate) << certificate.error().message;
    EXPECT_EQ(testing::readFile(document->path), "document");
    EXPECT_EQ(testing::readFile(certificate->path), "certificate");
    EXPECT_EQ(certificate->fileName, "me.p12");
    // Both calls stored a file, so the directory holds two entries.
    EXPECT_EQ(dir.names().size(), 2u);
}

TEST_F(UploadToTemp, SameNameTwiceGetsTwoFiles) {
    Posted first({{"file", "same.pdf", "one"}});
    Posted second({{"file", "same.pdf", "two"}});
    Result<Upload> a = uploadToTemp(first.request(), workspace, "file");
    Result<Upload> b = uploadToTemp(second.request(), workspace, "file");
    ASSERT_TRUE(a && b);
    // Both stems are "same.pdf", so only the random hex part can keep the two paths apart.
    EXPECT_NE(a->path, b->path);
    EXPECT_EQ(testing::readFile(a->path), "one");
    EXPECT_EQ(testing::readFile(b->path), "two");
}

TEST_F(UploadToTemp, RefusalsLeaveNothingBehind) {
    struct Case {
        std::string what;
        std::string contentType;
        std::string body;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no such field", testing::multipartType(), testing::multipartBody({{"other", "x.pdf", "x"}}),
         "http: no such file"},
        {"a plain value is not a file", testing::multipartType(),
         testing::multipartBody({{"file", std::nullopt, "x.pdf"}}), "http: no such file"},
        {"not multipart", "application/json", R"({"file":"x.pdf"})",
         "request Content-Type isn't multipart/form-data"},
        {"no content type", "", "", "request Content-Type isn't multipart/form-data"},
        {"no boundary", "multipart/form-data", testing::multipartBody({{"file", "x.pdf", "x"}}),
         "no multipart boundary param in Content-Type"},
    };
    for (const Case& c : cases) {
        Posted posted(c.contentType, c.body);
        // An empty string would still send a Content-Type header; removing the header tests the
        // case where it is absent.
        if (c.contentType.empty()) posted.request().headers.remove("Content-Type");
        EXPECT_EQ(errorText(uploadToTemp(posted.request(), workspace, "file")), c.error) << c.what;
    }
    // This is checked once after all five cases, so none of the refusals may have created a file.
    EXPECT_TRUE(dir.names().empty());
}

TEST_F(UploadToTemp, FileThatCannotBeCreated) {
    // Too long a name for the file system: the create fails and nothing is
    // left in the work directory.
    const std::string longName(300, 'n');
    Posted posted({{"file", longName, "x"}});
    Result<Upload> upload = uploadToTemp(posted.request(), workspace, "file");
    ASSERT_FALSE(upload);
    EXPECT_TRUE(std::regex_match(upload.error().message,
                                 std::regex("open " + dir.path() + "/upload-[0-9a-f]{8}-n{300}: file name too long")))
        << upload.error().message;
    EXPECT_TRUE(dir.names().empty());

    // The workspace points at a directory that does not exist, so the open fails before any file
    // exists.
    Workspace gone(dir.path() + "/missing");
    Posted again({{"file", "x.pdf", "x"}});
    Result<Upload> none = uploadToTemp(again.request(), gone, "file");
    ASSERT_FALSE(none);
    EXPECT_TRUE(std::regex_match(none.error().message,
                                 std::regex("open " + dir.path() + "/missing/upload-[0-9a-f]{8}-x\\.pdf: "
                                            "no such file or directory")))
        << none.error().message;
    // The missing directory is not created by the failed call, so the work directory is still
    // empty.
    EXPECT_TRUE(dir.names().empty());
}

// A multipart body of exactly `total` bytes: a preamble of short filler
// lines, then a small file part; made as it is read so that nothing holds
// it whole.
class LongBody final : public http::BodyReader {
public:
    // tail_ begins with CRLF and the boundary, which closes the preamble and opens the one file
    // part, whose content is "%PDF". The filler takes up whatever the tail leaves of total.
    explicit LongBody(std::uint64_t total) {
        tail_ = std::string("\r\n--") + testing::boundary +
                "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.pdf\"\r\n\r\n%PDF\r\n--" +
                testing::boundary + "--\r\n";
        filler_ = total - tail_.size();
    }
    // It serves filler bytes first and then the tail. Once at_ reaches the end it returns 0, which
    // ends the body.
    Result<std::size_t> read(char* buffer, std::size_t size) override {
        if (at_ < filler_) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, filler_ - at_));
            std::memset(buffer, 'p', n);
            for (std::uint64_t line = at_ / lineSize; (line + 1) * lineSize - 1 < at_ + n; ++line) {
                buffer[(line + 1) * lineSize - 1 - at_] = '\n';
            }
            at_ += n;
            return n;
        }
        // This point is reached only when at_ is at least filler_, so offset counts bytes already
        // served from the tail.
        const std::size_t offset = static_cast<std::size_t>(at_ - filler_);
        const std::size_t n = std::min(size, tail_.size() - offset);
        tail_.copy(buffer, n, offset);
        at_ += n;
        return n;
    }

private:
    static constexpr std::uint64_t lineSize = 2048;
    std::string tail_;
    std::uint64_t filler_ = 0;
    std::uint64_t at_ = 0;
};

TEST_F(UploadToTemp, BodyOfAtMost512MiB) {
    // 512 << 20 is 536870912. The loop tries exactly that many bytes and then one byte more.
    constexpr std::uint64_t limit = 512ull << 20;
    for (std::uint64_t total : {limit, limit + 1}) {
        LongBody body(total);
        http::Request request = vellumo::testing::makeRequest("POST", "/local-api/open");
        request.headers.set("Content-Type", testing::multipartType());
        // The request only points at body, so body must outlive the uploadToTemp call inside this
        // iteration.
        request.body = &body;
        Result<Upload> upload = uploadToTemp(request, workspace, "file");
        if (total == limit) {
            ASSERT_TRUE(upload) << upload.error().message;
            EXPECT_EQ(testing::readFile(upload->path), "%PDF");
        } else {
            // One byte over the limit is refused with this error, even though the file part itself
            // is only four bytes.
            EXPECT_EQ(errorText(upload), "http: request body too large");
        }
    }
}

TEST(FileInfo, SizeOrTheStatError) {
    WorkDir dir;
    const std::string path = dir.path() + "/three.pdf";
    testing::writeFile(path, "abc");
    Result<std::uint64_t> size = fileInfo(path);
    ASSERT_TRUE(size) << size.error().message;
    EXPECT_EQ(*size, 3u);

    testing::writeFile(path, "");
    // Rewriting the file with no content shows that an empty file gives size 0 and not an error.
    EXPECT_EQ(*fileInfo(path), 0u);

    const std::string missing = dir.path() + "/gone.pdf";
    Result<std::uint64_t> gone = fileInfo(missing);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, "stat " + missing + ": no such file or directory");

    // Treating a regular file as a directory makes stat fail with "not a directory" instead of "no
    // such file".
    const std::string under = path + "/inner.pdf";
    Result<std::uint64_t> notDir = fileInfo(under);
    ASSERT_FALSE(notDir);
    EXPECT_EQ(notDir.error().message, "stat " + under + ": not a directory");
}

}  // namespace
}  // namespace vellumo::workspace
