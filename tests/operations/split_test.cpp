// Split: the groups qpdf is asked for, the archive the user downloads (read
// back byte by byte), and the failures that must never turn into a download.

#include "operations/split.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <regex>

#include "conversions_fixtures.h"

namespace vellumo::operations {
namespace {

using testing::readFile;
using testing::writeFile;
using testing::documents::pageTexts;
using testing::documents::textPdf;

// Six pages with distinct text, so each part's pages can be identified by content and in order.
const std::vector<std::string> sixPages = {"Page 1", "Page 2", "Page 3", "Page 4", "Page 5", "Page 6"};
// The expected error text when qpdf cannot be found.
constexpr std::string_view noQpdf = "qpdf is not installed. Run Install-Dependencies.ps1";

// One entry of an archive as its bytes record it.
struct ZipRecord {
    std::string name;
    std::uint16_t method = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint16_t localMethod = 0;
    std::uint16_t localTime = 0;
    std::uint16_t localDate = 0;
    std::string localName;
    // Ids from the central and the local headers share one list, since the tests only ask whether
    // a forbidden id appears anywhere.
    std::vector<std::uint16_t> extraIds;  // central and local extra fields
    std::string content;                  // inflated by libzip
};

// Reads a little-endian value with at(), so an offset past the end throws instead of reading
// outside the string.
std::uint16_t le16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b.at(at)) |
                                      static_cast<unsigned char>(b.at(at + 1)) << 8);
}
std::uint32_t le32(const std::string& b, std::size_t at) {
    // The bytes 50 4B 05 06 read as 0x06054b50.
    return le16(b, at) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}

void collectExtraIds(const std::string& b, std::size_t at, std::size_t length, std::vector<std::uint16_t>& ids) {
    // Each extra field is a two-byte id, a two-byte data length and then the data. The loop steps
    // 4 plus that length and stops once fewer than four bytes remain in the block.
    for (std::size_t end = at + length; at + 4 <= end; at += 4u + le16(b, at + 2)) ids.push_back(le16(b, at));
}

// Reads an archive without a comment the way an unzip tool does: end record,
// central directory, local headers; the contents through libzip, which
// checks the archive's consistency and every CRC on the way.
std::optional<std::vector<ZipRecord>> readZip(const std::string& bytes) {
    // Works only for an archive with no comment: only then is the end-of-central-directory record,
    // signature 0x06054b50, exactly the last 22 bytes.
    if (bytes.size() < 22 || le32(bytes, bytes.size() - 22) != 0x06054b50) return std::nullopt;
    const std::size_t end = bytes.size() - 22;
    // Offset 10 of the end record holds the total entry count, and offset 16 holds where the
    // central directory starts.
    const std::uint16_t count = le16(bytes, end + 10);
    std::size_t at = le32(bytes, end + 16);
    std::vector<ZipRecord> records;
    for (std::uint16_t i = 0; i < count; ++i) {
        // Each central directory header starts with signature 0x02014b50 and has a fixed part of
        // 46 bytes. The name, extra and comment lengths sit at offsets 28, 30 and 32, and the
        // local header's offset sits at 42.
        if (le32(bytes, at) != 0x02014b50) return std::nullopt;
        ZipRecord r;
        r.method = le16(bytes, at + 10);
        r.time = le16(bytes, at + 12);
        r.date = le16(bytes, at + 14);
        const std::uint16_t nameLength = le16(bytes, at + 28);
        const std::uint16_t extraLength = le16(bytes, at + 30);
        r.name = bytes.substr(at + 46, nameLength);
        collectExtraIds(bytes, at + 46 + nameLength, extraLength, r.extraIds);
        const std::size_t local = le32(bytes, at + 42);
        // Each local header starts with signature 0x04034b50 and has a fixed part of 30 bytes,
        // with the name and extra lengths at offsets 26 and 28. Its own name is kept so tests can
        // compare it with the central one.
        if (le32(bytes, local) != 0x04034b50) return std::nullopt;
        r.localMethod = le16(bytes, local + 8);
        r.localTime = le16(bytes, local + 10);
        r.localDate = le16(bytes, local + 12);
        r.localName = bytes.substr(local + 30, le16(bytes, local + 26));
        collectExtraIds(bytes, local + 30 + r.localName.size(), le16(bytes, local + 28), r.extraIds);
        records.push_back(std::move(r));
        // Advances past the fixed part, the name, the extra field and the comment to reach the
        // next central header.
        at += 46u + nameLength + extraLength + le16(bytes, at + 32);
    }

    zip_error_t error;
    zip_error_init(&error);
    // A freep of 0 means libzip never frees the buffer, which belongs to `bytes`. ZIP_CHECKCONS
    // asks libzip to check that the archive is consistent.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (archive == nullptr) {
        // When opening fails the source is still this function's to free; once opened, the archive
        // owns it and zip_discard releases both.
        if (source) zip_source_free(source);
        return std::nullopt;
    }
    // libzip must see as many entries as the hand-read central directory did, so the two readings
    // agree.
    bool readable = zip_get_num_entries(archive, 0) == static_cast<zip_int64_t>(records.size());
    for (std::size_t i = 0; readable && i < records.size(); ++i) {
        zip_file_t* file = zip_fopen_index(archive, i, 0);
        if (file == nullptr) {
            readable = false;
            break;
        }
        char buffer[4096];
        zip_int64_t got;
        // zip_fread returns 0 at the end of an entry and a negative value on error, such as a CRC
        // mismatch. The entry counts as read only when the loop ends on 0.
        while ((got = zip_fread(file, buffer, sizeof buffer)) > 0) {
            records[i].content.append(buffer, static_cast<std::size_t>(got));
        }
        readable = got == 0;
        zip_fclose(file);
    }
    zip_discard(archive);
    if (!readable) return std::nullopt;
    return records;
}

// The ranges parameter as a browser's form encoding writes it.
std::string queryEncoded(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Spaces become +, letters, digits and hyphens pass through, and every other byte becomes
        // % and two uppercase hex digits, so " 1 3 ;2" is sent as "+1+3+%3B2".
        if (c == ' ') {
            out += '+';
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
            out += c;
        } else {
            char escaped[4];
            // Four bytes hold %, two hex digits and the terminating NUL.
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            out += escaped;
        }
    }
    return out;
}

class Split : public testing::documents::DocumentTest {
protected:
    // With no value the ranges parameter is left out altogether, unlike an empty string, which
    // sends "ranges=" with nothing after it.
    testing::documents::Called split(std::optional<std::string> ranges) {
        std::string target = "/local-api/split?token=t";
        if (ranges) target += "&ranges=" + queryEncoded(*ranges);
        return call(splitHandler, target);
    }

    // The archive left in the work directory by the last split.
    std::string archiveBytes() {
        // Keeps only .zip names, since the parts' PDFs also start with "split-". Exactly one
        // archive is expected.
        const std::vector<std::string> archives = workNames("split-");
        std::vector<std::string> zips;
        for (const std::string& name : archives) {
            if (name.ends_with(".zip")) zips.push_back(name);
        }
        EXPECT_EQ(zips.size(), 1u);
        return zips.empty() ? "" : readFile(ws.join(zips.front()));
    }

    // The names of the entries, and the page texts of each.
    std::vector<std::pair<std::string, std::vector<std::string>>> partsOf(const std::string& zip) {
        std::vector<std::pair<std::string, std::vector<std::string>>> parts;
        const auto records = readZip(zip);
        EXPECT_TRUE(records) << "not a readable archive";
        // An archive that cannot be read yields no parts, after the failure recorded above. An
        // entry that is not a readable PDF shows as the single page text "unreadable".
        for (const ZipRecord& r : records.value_or(std::vector<ZipRecord>{})) {
            // One scratch file is overwritten for each entry in turn.
            const std::string pdf = scratch / "entry.pdf";
            writeFile(pdf, r.content);
            parts.emplace_back(r.name, pageTexts(pdf).value_or(std::vector<std::string>{"unreadable"}));
        }
        return parts;
    }

    // Splitting must neither replace the open file nor add an undo step.
    void expectDocumentUnchanged(const std::string& original) {
        EXPECT_EQ(currentPath(), original);
        EXPECT_FALSE(ws.canUndo());
    }
};

using Parts = std::vector<std::pair<std::string, std::vector<std::string>>>;

TEST_F(Split, GroupsBecomeNumberedParts) {
    recording("qpdf");
    const std::string original = openDocument(sixPages);
    struct Case {
        std::string ranges;
        std::vector<std::string> qpdfRanges;  // the range argument of each run
        Parts parts;
    };
    // Groups are separated by semicolons, and each non-empty group is one qpdf run. Parts are
    // numbered by position counting empty groups, so "1-3;;5" gives part-01 and part-03. "z-5"
    // gives pages 6 then 5, and "r1" gives the last page. All-empty groups give an empty archive
    // with status 200.
    const std::vector<Case> cases = {
        {"1-3;4-z",
         {"1-3", "4-z"},
         {{"part-01.pdf", {"Page 1", "Page 2", "Page 3"}}, {"part-02.pdf", {"Page 4", "Page 5", "Page 6"}}}},
        {"1-3;;5", {"1-3", "5"}, {{"part-01.pdf", {"Page 1", "Page 2", "Page 3"}}, {"part-03.pdf", {"Page 5"}}}},
        {"1,3;2", {"1,3", "2"}, {{"part-01.pdf", {"Page 1", "Page 3"}}, {"part-02.pdf", {"Page 2"}}}},
        {" 1 3 ;2", {"1,3", "2"}, {{"part-01.pdf", {"Page 1", "Page 3"}}, {"part-02.pdf", {"Page 2"}}}},
        {"z-5; ;r1", {"z-5", "r1"}, {{"part-01.pdf", {"Page 6", "Page 5"}}, {"part-03.pdf", {"Page 6"}}}},
        {" ; ;\t", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ranges);
        // Clears the argument log and earlier outputs, so each case sees only its own runs and its
        // own archive.
        std::filesystem::remove(argsLog("qpdf"));
        for (const std::string& name : workNames("split-")) std::filesystem::remove(ws.join(name));

        const auto called = split(c.ranges);

        ASSERT_EQ(called.reply.status, 200) << called.reply.body;
        EXPECT_EQ(called.reply.headers.get("Content-Type"), "application/zip");
        EXPECT_EQ(called.reply.headers.get("Content-Disposition"), "attachment; filename=split-pdf.zip");
        EXPECT_TRUE(called.reply.headers.has("Last-Modified"));
        // The download must be byte for byte the archive left in the work directory.
        EXPECT_EQ(called.reply.body, archiveBytes());
        EXPECT_EQ(partsOf(called.reply.body), c.parts);

        const auto runs = runsOf("qpdf");
        ASSERT_EQ(runs.size(), c.qpdfRanges.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            // Each run gets six arguments: the open file, --pages, ".", the group, "--", and an
            // output in the work directory named split-, digits and eight hex digits.
            ASSERT_EQ(runs[i].size(), 6u);
            EXPECT_EQ(runs[i][0], original);
            EXPECT_EQ(runs[i][1], "--pages");
            EXPECT_EQ(runs[i][2], ".");
            EXPECT_EQ(runs[i][3], c.qpdfRanges[i]);
            EXPECT_EQ(runs[i][4], "--");
            EXPECT_TRUE(std::regex_match(runs[i][5], std::regex(workDir + "/split-[0-9]+-[0-9a-f]{8}\\.pdf")));
        }
        expectDocumentUnchanged(original);
    }
}

TEST_F(Split, EntriesAreDeflatedAndCarryNoTime) {
    // Reads the archive's raw headers, so this test needs the real qpdf.
    requireReal("qpdf");
    openDocument(sixPages);

    const auto called = split("1;2-z");

    ASSERT_EQ(called.reply.status, 200) << called.reply.body;
    const auto records = readZip(called.reply.body);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    for (const ZipRecord& r : *records) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.localName, r.name);
        // Method 8 is deflate in the ZIP format, and it must match in the central and the local
        // header.
        EXPECT_EQ(r.method, 8);
        EXPECT_EQ(r.localMethod, 8);
        // The DOS time and date fields are zero in both headers, so no entry records when the
        // split ran.
        EXPECT_EQ(r.time, 0);
        EXPECT_EQ(r.date, 0);
        EXPECT_EQ(r.localTime, 0);
        EXPECT_EQ(r.localDate, 0);
        // Nor any of the extra fields that record times (extended
        // timestamp, NTFS, Info-ZIP Unix).
        for (std::uint16_t id : r.extraIds) {
            EXPECT_TRUE(id != 0x5455 && id != 0x000a && id != 0x5855 && id != 0x7875) << std::hex << id;
        }
    }
    EXPECT_EQ(records->at(0).name, "part-01.pdf");
    EXPECT_EQ(records->at(1).name, "part-02.pdf");
}

TEST_F(Split, PartNamesFollowThePosition) {
    // Numbers are padded to two digits, and wider numbers are written in full.
    EXPECT_EQ(splitPartName(1), "part-01.pdf");
    EXPECT_EQ(splitPartName(42), "part-42.pdf");
    EXPECT_EQ(splitPartName(100), "part-100.pdf");
}

TEST_F(Split, RefusedBeforeAnythingRuns) {
    recording("qpdf");
    const std::string original = openDocument(sixPages);
    struct Case {
        std::optional<std::string> ranges;
        std::string message;
    };
    // A missing parameter and an empty one give the same message, and every refusal is a 422.
    const std::vector<Case> cases = {
        {std::nullopt, "Enter split ranges"},
        {"", "Enter split ranges"},
        // A refused group anywhere in the list stops the split before the
        // groups ahead of it are cut.
        {"1-2;@arguments", "invalid page range"},
        {"1;--help", "invalid page range"},
        {"1;2;3 x", "invalid page range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ranges.value_or("(absent)"));
        const auto called = split(c.ranges);
        EXPECT_EQ(called.reply.status, 422);
        EXPECT_EQ(called.reply.body, errorReply(c.message));
    }
    // qpdf's argument log would exist if qpdf had run for any case.
    EXPECT_FALSE(std::filesystem::exists(argsLog("qpdf"))) << "qpdf ran";
    EXPECT_EQ(workNames("split-"), std::vector<std::string>{});
    expectDocumentUnchanged(original);
}

TEST_F(Split, NeedsADocument) {
    const auto called = split("1");
    EXPECT_EQ(called.reply.status, 409);
    EXPECT_EQ(called.reply.body, errorReply("Open a PDF first"));
}

TEST_F(Split, FailedGroupIsNeverDownloaded) {
    requireReal("qpdf");
    const std::string original = openDocument(sixPages);

    // Page 99 is past the sixth page, so qpdf fails on the third group with exit status 2, and the
    // fourth group is never cut.
    const auto called = split("1;2;99;4");

    EXPECT_EQ(called.reply.status, 500);
    EXPECT_EQ(called.reply.body, errorReply("exit status 2"));
    // No attachment header, so the failure reaches the client as an error, not as a download.
    EXPECT_FALSE(called.reply.headers.has("Content-Disposition"));
    // What was cut before the failure stays behind as a well-formed archive.
    EXPECT_EQ(partsOf(archiveBytes()), (Parts{{"part-01.pdf", {"Page 1"}}, {"part-02.pdf", {"Page 2"}}}));
    expectDocumentUnchanged(original);
}

TEST_F(Split, PartThatCannotBeReadIsNeverDownloaded) {
    // A qpdf that reports success for page 2 without writing anything.
    const std::string real = testing::documents::realProgram("qpdf");
    if (real.empty()) GTEST_SKIP() << "qpdf is not installed";
    // "$4" is the group argument, after the input, --pages and "."; for the group "2" the fake
    // exits 0 without writing an output file. Every other group runs the real qpdf.
    fake("qpdf", "if [ \"$4\" = 2 ]; then exit 0; fi\nexec '" + real + "' \"$@\"");
    const std::string original = openDocument(sixPages);

    const auto called = split("1;2;3");

    EXPECT_EQ(called.reply.status, 500);
    // The missing output is noticed only when the handler opens it to add to the archive, and the
    // error names that file.
    EXPECT_TRUE(std::regex_match(called.reply.body,
                                 std::regex("\\{\"error\":\"open " + workDir +
                                            "/split-[0-9]+-[0-9a-f]{8}\\.pdf: no such file or directory\",\"ok\":"
                                            "false\\}\n")))
        << called.reply.body;
    EXPECT_FALSE(called.reply.headers.has("Content-Disposition"));
    EXPECT_EQ(partsOf(archiveBytes()), (Parts{{"part-01.pdf", {"Page 1"}}}));
    expectDocumentUnchanged(original);
}

TEST_F(Split, WithoutQpdf) {
    // With qpdf absent there is still exactly one archive, and it is empty, so the archive is
    // created before qpdf is looked for.
    onlyScratchOnPath();
    openDocument(sixPages);

    const auto called = split("1;2");

    EXPECT_EQ(called.reply.status, 500);
    EXPECT_EQ(called.reply.body, errorReply(std::string(noQpdf)));
    EXPECT_EQ(partsOf(archiveBytes()), Parts{});
}

TEST_F(Split, ArchiveThatCannotBeCreated) {
    recording("qpdf");
    const std::string document = scratch / "doc.pdf";
    writeFile(document, textPdf(sixPages));
    ws.open(document, "doc.pdf");
    // Removing the work directory after the document is open makes creating the archive fail. The
    // expected name has no digits, and the check below shows qpdf never ran.
    std::filesystem::remove_all(workDir);

    const auto called = split("1");

    EXPECT_EQ(called.reply.status, 500);
    EXPECT_TRUE(std::regex_match(called.reply.body,
                                 std::regex("\\{\"error\":\"open " + workDir +
                                            "/split-[0-9a-f]{8}\\.zip: no such file or directory\",\"ok\":false\\}\n")))
        << called.reply.body;
    EXPECT_FALSE(std::filesystem::exists(argsLog("qpdf"))) << "qpdf ran";
}

}  // namespace
}  // namespace vellumo::operations
