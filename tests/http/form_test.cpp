/*
 * Tests the multipart/form-data parser, mostly through parseMultipartForm on a Request and once
 * through multipart::readForm with a tiny buffer, checking values, files, file names, error
 * messages and limits. The ParseForm fixture owns every body and request it builds and points
 * TMPDIR at a scratch directory, so the files the parser spills to disk, named "multipart-...",
 * can be counted. Clearing the requests with endRequests is what removes those files. FormOverHttp
 * sends the same kinds of form through a TestServer over a socket. SaveAs checks FormFile::saveAs
 * under a fixed umask, both for parts held in memory and for spilled parts.
 */
#include "http/form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "http/multipart_form.h"
#include "platform/scratch.h"
#include "platform/temp_dir.h"
#include "support/recorder.h"
#include "support/test_server.h"

namespace vellumo::http {
namespace {

namespace fs = std::filesystem;
using testing::RawClient;
using testing::readFile;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::StringBody;
using testing::TestServer;
using testing::writeFile;

const std::string boundary = "XyZ-b0und";
const std::string formType = "multipart/form-data; boundary=" + boundary;
// The boundary line that opens each part; closing, with the extra "--", ends the form.
const std::string delimiter = "--" + boundary + "\r\n";
const std::string closing = "--" + boundary + "--\r\n";
// Header lines for a value field "a" and a file field "f" named "x.bin", for bodies built by hand.
const std::string valueHeader = "Content-Disposition: form-data; name=\"a\"\r\n";
const std::string fileHeader = "Content-Disposition: form-data; name=\"f\"; filename=\"x.bin\"\r\n";

// One part for multipartBody; moreHeaders goes between the Content-Disposition line and the blank
// line.
struct Part {
    std::string disposition;  // the Content-Disposition value
    std::string content;
    std::string moreHeaders = {};  // whole lines, each ending in "\r\n"
};

// Each part is the delimiter, its header lines, a blank line, the content and a CRLF. That CRLF
// belongs to the next boundary, not to the content, so content that itself ends in CRLF keeps it.
// No preamble or epilogue is added.
std::string multipartBody(const std::vector<Part>& parts) {
    std::string out;
    for (const Part& part : parts)
        out += delimiter + "Content-Disposition: " + part.disposition + "\r\n" + part.moreHeaders + "\r\n" +
               part.content + "\r\n";
    return out + closing;
}

// Names are pasted in without escaping, so they must hold no quote.
std::string value(const std::string& name) { return "form-data; name=\"" + name + "\""; }

std::string file(const std::string& name, const std::string& fileName) {
    return "form-data; name=\"" + name + "\"; filename=\"" + fileName + "\"";
}

// The content through open(), in small reads.
std::string contentOf(const FormFile* part) {
    if (part == nullptr) return "<no such part>";
    Result<std::unique_ptr<BodyReader>> reader = part->open();
    if (!reader) return "<" + reader.error().message + ">";
    std::string out;
    char buffer[5];
    for (;;) {
        Result<std::size_t> got = (*reader)->read(buffer, sizeof buffer);
        if (!got) return "<" + got.error().message + ">";
        if (*got == 0) return out;
        out.append(buffer, *got);
    }
}

// Folds success and failure into one string, so a table can list "<parsed>" beside error messages.
std::string errorOf(const Result<const Form*>& parsed) { return parsed ? "<parsed>" : parsed.error().message; }

class ParseForm : public ::testing::Test {
protected:
    // Spill files go to the system's temporary directory; a scratch one
    // stands in for it so that the tests can count them.
    ScratchDir scratch;
    // The initialiser reads scratch.path(). This works because members are built in declaration
    // order and scratch comes first.
    ScopedEnv tmpdir{"TMPDIR", scratch.path().string()};

    // r.body is a raw pointer, so bodies_ keeps each StringBody alive for the fixture's life.
    // requests_ is a deque, so the returned reference stays valid when later requests are added.
    // step is the read piece size given to StringBody.
    Request& request(std::string body, std::string contentType = formType, std::size_t step = 1 << 16) {
        bodies_.push_back(std::make_unique<StringBody>(std::move(body), step));
        Request& r = requests_.emplace_back();
        r.method = "POST";
        r.headers.set("Content-Type", std::move(contentType));
        r.body = bodies_.back().get();
        return r;
    }

    // Always uses formType, so the boundary is XyZ-b0und; unset limits take FormLimits' defaults.
    Result<const Form*> parse(std::string body, FormLimits limits = {}, std::size_t step = 1 << 16) {
        return parseMultipartForm(request(std::move(body), formType, step), limits);
    }

    // Counts only the entries in the scratch directory whose names start with "multipart-", which
    // are the spill files.
    std::size_t spillFiles() const {
        const auto isSpill = [](const fs::directory_entry& entry) {
            return entry.path().filename().string().starts_with("multipart-");
        };
        return static_cast<std::size_t>(std::count_if(fs::directory_iterator(scratch.path()), {}, isSpill));
    }

    // Ends every request so far, as the server does after a reply.
    void endRequests() { requests_.clear(); }

private:
    std::vector<std::unique_ptr<StringBody>> bodies_;
    std::deque<Request> requests_;
};

// value returns the first of two "a" values, and neither accessor crosses kinds: a file field has
// no value and a value field has no file. The size 14 counts "%PDF-1", "body" and both CRLFs. The
// part header is found under a lower-case name. With default limits nothing spills.
TEST_F(ParseForm, ReadsValuesAndFilesInBodyOrder) {
    Result<const Form*> form = parse(multipartBody({
        {value("a"), "first"},
        {file("f", "one.pdf"), "%PDF-1\r\nbody\r\n", "Content-Type: application/pdf\r\n"},
        {value("a"), "second"},
        {file("f", "two.pdf"), ""},
        {file("g", "g.txt"), "gee"},
    }));
    ASSERT_TRUE(form) << form.error().message;
    const Form& f = **form;

    EXPECT_EQ(f.value("a"), "first");
    EXPECT_EQ(f.value("f"), std::nullopt);
    EXPECT_EQ(f.value("missing"), std::nullopt);
    EXPECT_EQ(f.file("a"), nullptr);
    EXPECT_EQ(f.file("missing"), nullptr);

    std::vector<const FormFile*> files = f.files("f");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(f.file("f"), files[0]);
    EXPECT_EQ(files[0]->fieldName(), "f");
    EXPECT_EQ(files[0]->fileName(), "one.pdf");
    EXPECT_EQ(files[0]->size(), 14u);
    EXPECT_EQ(files[0]->header().get("content-type"), "application/pdf");
    EXPECT_EQ(contentOf(files[0]), "%PDF-1\r\nbody\r\n");
    EXPECT_EQ(files[1]->fileName(), "two.pdf");
    EXPECT_EQ(files[1]->size(), 0u);
    EXPECT_EQ(contentOf(files[1]), "");
    EXPECT_EQ(contentOf(f.file("g")), "gee");
    EXPECT_EQ(spillFiles(), 0u);
}

// Content that looks like a boundary, or like the start of one, is content;
// it must come out the same wherever the reads cut the body. The parser
// reads one piece at a time into a small buffer here, so that boundaries
// and their look-alikes fall across reads and across refills of the buffer.
TEST_F(ParseForm, FindsBoundariesSplitAcrossReads) {
    // boundary has 9 characters, so i % 9 puts partial boundaries of every length from 0 to 8
    // after "\r\n--", each followed by a lone "\r". Lines repeat until there are 40000 bytes.
    std::string lookAlikes;
    for (std::size_t i = 0; lookAlikes.size() < 40000; ++i)
        lookAlikes += "line " + std::to_string(i) + "\r\n--" + boundary.substr(0, i % boundary.size()) + "\r";
    // The cases cover contents that end in "\r" or "\r\n" just before the real delimiter, a full
    // boundary followed by "X", and 3000 carriage returns, all places where a boundary could be
    // misread. "" and "-" cover parts too short to hold one.
    const std::vector<std::string> contents = {
        lookAlikes,
        "\r\n--" + boundary.substr(0, 5),
        "ends with a line break\r\n",
        "ends with a carriage return\r",
        "\r\n--" + boundary + "X is no boundary",
        "--" + boundary + "X at the very start",
        "-",
        "",
        std::string(3000, '\r') + "\n--",
    };
    std::vector<Part> parts;
    for (const std::string& content : contents) parts.push_back({file("f", "x"), content});
    // Text before the first delimiter and after the closing one surrounds the parts; the parser
    // skips both.
    const std::string body = "preamble\r\n" + multipartBody(parts) + "epilogue";

    multipart::FormOptions options;
    options.spillDir = scratch.path().string();
    options.buffering = {.size = 0, .refill = 1};
    // The same body is parsed once per piece size, from one byte at a time up to 4096, and every
    // part must come out exactly each time.
    for (std::size_t step : {1, 2, 3, 7, 13, 64, 4096}) {
        SCOPED_TRACE("read pieces of " + std::to_string(step));
        StringBody pieces(body, step);
        Result<std::shared_ptr<multipart::MultipartForm>> form = multipart::readForm(pieces, boundary, options);
        ASSERT_TRUE(form) << form.error().message;
        std::vector<const FormFile*> files = (*form)->files("f");
        ASSERT_EQ(files.size(), contents.size());
        for (std::size_t i = 0; i < contents.size(); ++i) EXPECT_EQ(contentOf(files[i]), contents[i]) << i;
    }
}

TEST_F(ParseForm, AcceptsTheLineFormsSendersUse) {
    const struct {
        const char* name;
        std::string body;
        // a defaults to "v". Only the last case, where a delimiter follows the blank line at once,
        // expects an empty value.
        std::string a = "v";
    } cases[] = {
        {"preamble and epilogue", "ignored\r\nlines\r\n" + delimiter + valueHeader + "\r\nv\r\n" + closing + "after"},
        {"bare line feeds", "--" + boundary + "\nContent-Disposition: form-data; name=a\n\nv\n--" + boundary + "--\n"},
        {"blanks after boundaries", "--" + boundary + " \t\r\n" + valueHeader + "\r\nv\r\n--" + boundary + "--  \r\n"},
        {"no line end after the last boundary", delimiter + valueHeader + "\r\nv\r\n--" + boundary + "--"},
        {"folded header, names in any case",
         delimiter + "content-disposition: form-data;\r\n\tname=\"a\"\r\n\r\nv\r\n" + closing},
        {"empty content right before the boundary",
         delimiter + valueHeader + "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=b\r\n\r\nv\r\n" +
             closing,
         ""},
    };
    for (const auto& c : cases) {
        Result<const Form*> form = parse(c.body);
        ASSERT_TRUE(form) << c.name << ": " << form.error().message;
        EXPECT_EQ((*form)->value("a"), c.a) << c.name;
    }
}

// The boundary holds a space and a colon, so it must be quoted. The media type matches in any
// letter case, and the charset parameter is ignored.
TEST_F(ParseForm, TakesTheBoundaryFromAQuotedParameter) {
    const std::string body = "--a b:c\r\n" + valueHeader + "\r\nv\r\n--a b:c--\r\n";
    Result<const Form*> form =
        parseMultipartForm(request(body, "Multipart/Form-Data; charset=utf-8; boundary=\"a b:c\""), {});
    ASSERT_TRUE(form) << form.error().message;
    EXPECT_EQ((*form)->value("a"), "v");
}

// Each case keeps only what follows the last "/" or "\\", drops a drive such as "D:", and trims a
// trailing "/"; "." and "/" stay as they are. Escaped quotes are unescaped and unquoted names
// pass. The filename* form is percent-decoded to raw bytes, with %20 becoming a space.
TEST_F(ParseForm, KeepsTheLastElementOfADeclaredFileName) {
    const struct {
        std::string parameter;  // as written after "filename"
        std::string fileName;
    } cases[] = {
        {"=\"../../x.pdf\"", "x.pdf"},
        // Names from Windows clients: "\\" separates and the drive goes.
        {"=\"C:\\dir\\a.pdf\"", "a.pdf"},
        {"=\"..\\..\\b.pdf\"", "b.pdf"},
        {"=\"D:c.pdf\"", "c.pdf"},
        {"=\".\"", "."},
        {"=\"dir/\"", "dir"},
        {"=\"/\"", "/"},
        {"=\"a\\\"b.pdf\"", "a\"b.pdf"},
        {"=plain.pdf", "plain.pdf"},
        {"*=UTF-8''%E2%82%AC%20rate.pdf", "\xE2\x82\xAC rate.pdf"},
    };
    for (const auto& c : cases) {
        Result<const Form*> form = parse(multipartBody({{"form-data; name=\"f\"; filename" + c.parameter, "data"}}));
        ASSERT_TRUE(form) << c.parameter << ": " << form.error().message;
        const FormFile* part = (*form)->file("f");
        ASSERT_NE(part, nullptr) << c.parameter;
        EXPECT_EQ(part->fileName(), c.fileName) << c.parameter;
    }
}

// An empty filename leaves the part a value. A part whose disposition is not form-data is dropped
// altogether, as the nullopt for "h" shows.
TEST_F(ParseForm, PartsWithoutAFileNameAreValues) {
    Result<const Form*> form = parse(multipartBody({
        {"form-data; name=\"f\"; filename=\"\"", "empty name"},
        {"form-data; name=\"g\"", "no name"},
        {"attachment; name=\"h\"; filename=\"h.pdf\"", "not form data"},
        {"form-data; filename=\"nameless.pdf\"", "no field name"},
    }));
    ASSERT_TRUE(form) << form.error().message;
    EXPECT_EQ((*form)->file("f"), nullptr);
    EXPECT_EQ((*form)->value("f"), "empty name");
    EXPECT_EQ((*form)->value("g"), "no name");
    EXPECT_EQ((*form)->file("h"), nullptr);
    EXPECT_EQ((*form)->value("h"), std::nullopt);
}

// A type that is not form-data, a boundary without "=", and a repeated boundary all give the same
// message. Only a readable form-data type that lacks a boundary, or has an empty one, gets a
// message of its own.
TEST_F(ParseForm, RefusesWhatIsNotAMultipartForm) {
    const struct {
        std::string contentType;
        std::string error;
    } cases[] = {
        {"", "request Content-Type isn't multipart/form-data"},
        {"text/plain", "request Content-Type isn't multipart/form-data"},
        {"application/x-www-form-urlencoded", "request Content-Type isn't multipart/form-data"},
        {"multipart/mixed; boundary=" + boundary, "request Content-Type isn't multipart/form-data"},
        {"multipart/form-data; boundary", "request Content-Type isn't multipart/form-data"},
        {"multipart/form-data; boundary=a; boundary=b", "request Content-Type isn't multipart/form-data"},
        {"multipart/form-data", "no multipart boundary param in Content-Type"},
        {"multipart/form-data; charset=utf-8", "no multipart boundary param in Content-Type"},
        {"multipart/form-data; boundary=\"\"", "multipart: boundary is empty"},
    };
    for (const auto& c : cases) {
        Request& r = request(multipartBody({{value("a"), "v"}}), c.contentType);
        // request always sets Content-Type, so the empty case removes the header to test a request
        // that has none.
        if (c.contentType.empty()) r.headers.remove("Content-Type");
        EXPECT_EQ(errorOf(parseMultipartForm(r, {})), c.error) << c.contentType;
    }
}

TEST_F(ParseForm, RefusesMalformedBodiesWithThePlatformsMessages) {
    // This stops inside the value, so each case appends whatever comes after it.
    const std::string valuePart = delimiter + valueHeader + "\r\nv";
    const struct {
        std::string body;
        // Messages show header names canonicalised, such as "X-Note" for "x-note", with control
        // bytes escaped. A 5000-byte preamble line is refused as a full buffer.
        std::string error;
    } cases[] = {
        {"", "multipart: NextPart: EOF"},
        {"text without\r\nany boundary\r\n", "multipart: NextPart: EOF"},
        {valuePart, "unexpected EOF"},
        {delimiter + fileHeader + "\r\nfile content", "unexpected EOF"},
        {valuePart + "\r\n--" + boundary + "x\r\n", "unexpected EOF"},
        {valuePart + "\r\n--" + boundary, "multipart: NextPart: EOF"},
        {valuePart + "\r\n--" + boundary + "--\n", "multipart: expecting a new Part; got line \"--XyZ-b0und--\\n\""},
        {valuePart + "\r\n--" + boundary + " junk\r\n",
         "multipart: expecting a new Part; got line \"--XyZ-b0und junk\\r\\n\""},
        {delimiter + valueHeader + "\r\n--" + boundary + " junk\r\n",
         "multipart: unexpected line in Next(): \"--XyZ-b0und junk\\r\\n\""},
        {delimiter + "X\r\n\r\nv\r\n" + closing, "malformed MIME header: missing colon: \"X\""},
        {delimiter + "Content-Disp", "malformed MIME header: missing colon: \"Content-Disp\""},
        {delimiter + " folded\r\n\r\nv\r\n" + closing, "malformed MIME header initial line: \" folded\""},
        {delimiter + "Bad@Name: x\r\n\r\nv\r\n" + closing, "malformed MIME header line: \"Bad@Name: x\""},
        {delimiter + "x-note: a\x01" "b\r\n\r\nv\r\n" + closing, "malformed MIME header line: \"X-Note: a\\x01b\""},
        {std::string(5000, 'p') + "\r\n" + valuePart + "\r\n" + closing, "multipart: NextPart: bufio: buffer full"},
    };
    // Each body is parsed with one-byte reads and with 4096-byte reads, so the message must not
    // depend on where reads end.
    for (const auto& c : cases) {
        for (std::size_t step : {1, 4096}) EXPECT_EQ(errorOf(parse(c.body, {}, step)), c.error) << c.body;
    }
}

// As on the platform, a body that ends inside a part's header ends the form
// there; the part is not part of it.
TEST_F(ParseForm, ABodyEndingInsideAPartHeaderEndsTheForm) {
    // The second delimiter and the file's header line end the body before the blank line that
    // would close that header.
    Result<const Form*> form = parse(delimiter + valueHeader + "\r\nv\r\n" + delimiter + fileHeader);
    ASSERT_TRUE(form) << form.error().message;
    EXPECT_EQ((*form)->value("a"), "v");
    EXPECT_EQ((*form)->file("f"), nullptr);
}

// A maxBody equal to body.size() passes. A byte after the closing boundary is never read, so that
// body still passes, and a limit one byte lower fails, whether the body arrives a byte at a time
// or whole.
TEST_F(ParseForm, ReadsABodyOfExactlyTheLimitAndNotOneByteMore) {
    const std::string body = multipartBody({{value("a"), "v"}, {file("f", "x.pdf"), std::string(100, 'x')}});
    for (std::size_t step : {1, 1 << 16}) {
        Result<const Form*> exact = parse(body, {.maxBody = body.size()}, step);
        ASSERT_TRUE(exact) << exact.error().message;
        EXPECT_EQ((*exact)->file("f")->size(), 100u);
        EXPECT_EQ(errorOf(parse(body + "x", {.maxBody = body.size()}, step)), "<parsed>")
            << "bytes after the closing boundary do not matter";
        EXPECT_EQ(errorOf(parse(body, {.maxBody = body.size() - 1}, step)), "http: request body too large");
    }
}

// The limit reads the same wherever the parser meets it: in a preamble,
// between parts, in a header, in a value, in a file.
TEST_F(ParseForm, ReportsTheBodyLimitInTheSameWordsEverywhere) {
    // Each cut sits a few bytes into one region: the preamble, a part header, the value, the
    // boundary after it, and the file content.
    const std::string body = "preamble\r\n" + multipartBody({{value("a"), "some value"}, {file("f", "x.pdf"), "file"}});
    const std::size_t cuts[] = {
        4,
        body.find("Content-Disposition") + 3,
        body.find("some value") + 3,
        body.find("\r\n--", body.find("some value")) + 3,
        body.find("file\r\n") + 2,
    };
    for (std::size_t cut : cuts) {
        for (std::size_t step : {1, 4096})
            EXPECT_EQ(errorOf(parse(body, {.maxBody = cut}, step)), "http: request body too large") << cut;
    }
    // No spill file is left after any of these failures.
    EXPECT_EQ(spillFiles(), 0u);
}

TEST_F(ParseForm, SpillsFilesThatDoNotFitTheMemoryBudget) {
    // With maxMemory 10, "four" takes 4 and the 100-byte value costs nothing here. "sixsix" takes
    // the last 6, so "!" is the first file that does not fit and spills. The empty file makes no
    // spill file, so exactly one exists.
    Result<const Form*> form = parse(multipartBody({
                                         {file("f", "1"), "four"},
                                         {value("a"), std::string(100, 'v')},  // values do not count here
                                         {file("f", "2"), "sixsix"},           // exactly what is left
                                         {file("f", "3"), "!"},
                                         {file("f", "4"), ""},
                                     }),
                                     {.maxMemory = 10}, 3);
    ASSERT_TRUE(form) << form.error().message;
    std::vector<const FormFile*> files = (*form)->files("f");
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(contentOf(files[0]), "four");
    EXPECT_EQ(contentOf(files[1]), "sixsix");
    EXPECT_EQ(contentOf(files[2]), "!");
    EXPECT_EQ(files[2]->size(), 1u);
    EXPECT_EQ(contentOf(files[3]), "");

    ASSERT_EQ(spillFiles(), 1u);
    const fs::directory_entry spill = *fs::directory_iterator(scratch.path());  // the only file there
    EXPECT_TRUE(spill.path().filename().string().starts_with("multipart-")) << spill.path();
    // Spill files are readable and writable by their owner only.
    EXPECT_EQ(spill.status().permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFile(spill.path().string()), "!");

    // Ending the request deletes its spill file.
    endRequests();
    EXPECT_EQ(spillFiles(), 0u);
}

TEST_F(ParseForm, SpillsALargeFileWhole) {
    std::string large;
    // About 3 MiB against a 1 MiB budget: the file goes to disk as one spill file rather than
    // partly staying in memory.
    for (int i = 0; large.size() < (3u << 20); ++i) large += "line " + std::to_string(i) + "\r\n";
    Result<const Form*> form = parse(multipartBody({{file("f", "big.bin"), large}}), {.maxMemory = 1 << 20});
    ASSERT_TRUE(form) << form.error().message;
    EXPECT_EQ((*form)->file("f")->size(), large.size());
    EXPECT_EQ(spillFiles(), 1u);
    // Using == inside EXPECT_TRUE keeps a failure from printing megabytes of content.
    EXPECT_TRUE(contentOf((*form)->file("f")) == large);
}

TEST_F(ParseForm, RefusesValuesBeyondTheirBudget) {
    // Values share maxMemory plus 10 MiB, less 200 and the name per field.
    const std::size_t room = (10u << 20) - 200 - 1;
    // room bytes fit and room + 1 do not, which pins the cost to the exact byte.
    EXPECT_EQ(errorOf(parse(multipartBody({{value("a"), std::string(room, 'v')}}), {.maxMemory = 0})), "<parsed>");
    EXPECT_EQ(errorOf(parse(multipartBody({{value("a"), std::string(room + 1, 'v')}}), {.maxMemory = 0})),
              "multipart: message too large");
    // The first value leaves 99 bytes of the budget, while the second needs 200 + 1 for the name +
    // 1 for "v" = 202, so the pair is refused.
    EXPECT_EQ(errorOf(parse(multipartBody({{value("a"), std::string(room - 99, 'v')}, {value("a"), "v"}}),
                            {.maxMemory = 0})),
              "multipart: message too large");
}

TEST_F(ParseForm, LimitsPartsAndHeaderLines) {
    const auto parts = [](int count, const std::string& moreHeaders = "") {
        return std::vector<Part>(static_cast<std::size_t>(count), Part{value("a"), "v", moreHeaders});
    };
    std::string lines;
    // 4999 extra lines plus Content-Disposition make 5000 header lines per part, 10000 across the
    // two parts. One more line in each part goes over.
    for (int i = 0; i < 4999; ++i) lines += "X-Line: " + std::to_string(i) + "\r\n";

    const struct {
        const char* name;
        std::string body;
        std::string error;
    } cases[] = {
        {"1000 parts", multipartBody(parts(1000)), "<parsed>"},
        {"1001 parts", multipartBody(parts(1001)), "multipart: message too large"},
        {"10000 header lines", multipartBody(parts(2, lines)), "<parsed>"},
        {"10001 header lines", multipartBody(parts(2, lines + "X: y\r\n")), "multipart: message too large"},
        {"a header line beyond the memory budget",
         multipartBody({{value("a"), "v", "X-Long: " + std::string(10u << 20, 'y') + "\r\n"}}),
         "multipart: message too large"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(parse(c.body, {.maxMemory = 0})), c.error) << c.name;
}

// Whatever way a parse fails after a file has spilled, the spill file goes.
TEST_F(ParseForm, RemovesSpillFilesWhenParsingFails) {
    // A 64-byte file part that spills under the maxMemory of 10 set below, before each case goes
    // wrong.
    const std::string spilled = delimiter + fileHeader + "\r\n" + std::string(64, 's') + "\r\n";
    const struct {
        const char* name;
        std::string body;
        FormLimits limits;
        std::string error;
    } cases[] = {
        {"body ends in the next part", spilled + delimiter + valueHeader + "\r\nv", {}, "unexpected EOF"},
        {"body ends in the spilled file", delimiter + fileHeader + "\r\n" + std::string(64, 's'), {}, "unexpected EOF"},
        {"body limit in the spilled file", spilled + closing, {.maxBody = 100}, "http: request body too large"},
        {"malformed header after it", spilled + delimiter + "X\r\n\r\n", {},
         "malformed MIME header: missing colon: \"X\""},
        {"too many parts after it", spilled + multipartBody(std::vector<Part>(1000, Part{value("a"), "v"})), {},
         "multipart: message too large"},
    };
    for (const auto& c : cases) {
        FormLimits limits = c.limits;
        // maxMemory 10 makes the 64-byte file spill in every case. In the body-limit case the
        // delimiter (13 bytes), the header (60) and the blank line (2) take 75 bytes, so the limit
        // of 100 falls 25 bytes into the file content.
        limits.maxMemory = 10;
        // 16-byte reads make the file arrive in several pieces.
        EXPECT_EQ(errorOf(parse(c.body, limits, 16)), c.error) << c.name;
        EXPECT_EQ(spillFiles(), 0u) << c.name;
    }
}

// The second call has zero limits and still succeeds with the same pointer, so a parsed form is
// kept on r.form and returned without being read or checked again.
TEST_F(ParseForm, ALaterCallReturnsTheFormAlreadyRead) {
    const std::string body = multipartBody({{file("one", "1.pdf"), "first"}, {file("two", "2.pdf"), "second"}});
    Request& r = request(body);
    Result<const Form*> first = parseMultipartForm(r, {});
    ASSERT_TRUE(first) << first.error().message;
    Result<const Form*> second = parseMultipartForm(r, {.maxBody = 0, .maxMemory = 0});
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(r.form.get(), *first);
    EXPECT_EQ(contentOf((*first)->file("one")), "first");
    EXPECT_EQ(contentOf((*second)->file("two")), "second");
}

// Uploads through a real connection, with the body in whatever pieces the
// socket hands over.
class FormOverHttp : public ParseForm {
protected:
    // Answers "<file name> <size> <content> <spill files during the request>",
    // or 400 with the parser's message.
    static void upload(ResponseWriter& w, Request& r) {
        // With maxBody 4096 the 5000-byte upload fails, and maxMemory 16 makes the 100-byte upload
        // spill. A form without "f" gets the message "http: no such file".
        Result<const Form*> form = parseMultipartForm(r, {.maxBody = 4096, .maxMemory = 16});
        const FormFile* part = form ? (*form)->file("f") : nullptr;
        if (part == nullptr) {
            w.writeHeader(400);
            (void)w.write(form ? "http: no such file" : form.error().message);
            return;
        }
        // Counts spill files while the request is still open, in the directory given by
        // platform::tempDir().
        const auto spills = std::count_if(fs::directory_iterator(platform::tempDir()), {}, [](const auto& entry) {
            return entry.path().filename().string().starts_with("multipart-");
        });
        (void)w.write(part->fileName() + " " + std::to_string(part->size()) + " " + contentOf(part) + " " +
                      std::to_string(spills));
    }

    // The request line and fixed headers. The caller's framing headers and the blank line follow,
    // and the body comes after that.
    static std::string head(std::uint16_t port, const std::string& framing) {
        return "POST /upload HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nContent-Type: " + formType +
               "\r\n" + framing + "\r\n";
    }
};

TEST_F(FormOverHttp, ReadsAChunkedUploadAfterContinue) {
    const std::string content(100, 'c');
    const std::string body = multipartBody({{value("a"), "v"}, {file("f", "../a.pdf"), content}});
    {
        TestServer server(upload);
        RawClient client(server.port());
        // With Expect: 100-continue, the client waits for the interim 100 reply before sending any
        // of the body.
        ASSERT_TRUE(client.send(head(server.port(), "Expect: 100-continue\r\nTransfer-Encoding: chunked\r\n")));
        std::optional<testing::Reply> interim = client.readReply();
        ASSERT_TRUE(interim);
        EXPECT_EQ(interim->status, 100);
        // The body goes in 10-byte chunks, each prefixed by its size in hex, and "0\r\n\r\n" ends
        // it. "../a.pdf" comes back as "a.pdf", and one spill file exists during the request.
        for (std::size_t at = 0; at < body.size(); at += 10) {
            const std::string piece = body.substr(at, 10);
            char size[16];
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            ASSERT_TRUE(client.send(size + piece + "\r\n"));
        }
        ASSERT_TRUE(client.send("0\r\n\r\n"));
        std::optional<testing::Reply> reply = client.readReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->body, "a.pdf 100 " + content + " 1");
    }
    EXPECT_EQ(spillFiles(), 0u) << "the spill file goes with the request";
}

TEST_F(FormOverHttp, RefusesABodyOverTheLimit) {
    const std::string body = multipartBody({{file("f", "a.pdf"), std::string(5000, 'c')}});
    TestServer server(upload);
    RawClient client(server.port());
    // Content-Length framing with a 5000-byte file, past the 4096-byte maxBody, gives 400 with the
    // parser's message.
    ASSERT_TRUE(client.send(head(server.port(), "Content-Length: " + std::to_string(body.size()) + "\r\n") + body));
    std::optional<testing::Reply> reply = client.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400);
    EXPECT_EQ(reply->body, "http: request body too large");
}

class SaveAs : public ParseForm {
protected:
    // A fixed umask makes the mode of a newly created file predictable; TearDown restores the old
    // one.
    void SetUp() override { oldMask_ = ::umask(027); }
    void TearDown() override { ::umask(oldMask_); }

    static fs::perms permissions(const std::string& path) { return fs::status(path).permissions(); }

    static constexpr fs::perms created =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;  // 0666 less the umask 027

    // maxMemory 0 makes any non-empty content spill, while 1 MiB keeps these small contents in
    // memory.
    const FormFile* upload(const std::string& content, std::size_t maxMemory) {
        Result<const Form*> form = parse(multipartBody({{file("f", "x.pdf"), content}}), {.maxMemory = maxMemory});
        if (!form) {
            ADD_FAILURE() << form.error().message;
            return nullptr;
        }
        return (*form)->file("f");
    }

private:
    mode_t oldMask_ = 0;
};

TEST_F(SaveAs, WritesAPartHeldInMemory) {
    const FormFile* part = upload("in memory", 1 << 20);
    ASSERT_NE(part, nullptr);
    const std::string path = scratch / "saved.pdf";
    ASSERT_TRUE(part->saveAs(path));
    EXPECT_EQ(readFile(path), "in memory");
    EXPECT_EQ(permissions(path), created);
}

TEST_F(SaveAs, TruncatesAnExistingFileAndKeepsItsPermissions) {
    const std::string path = scratch / "existing.pdf";
    // The earlier content is longer, so leftover bytes would show if the file were not truncated.
    // The 0600 mode set next must survive the save.
    writeFile(path, "a much longer earlier content");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    const FormFile* spilled = upload("spilled", 0);
    ASSERT_NE(spilled, nullptr);
    ASSERT_TRUE(spilled->saveAs(path));
    EXPECT_EQ(readFile(path), "spilled");
    EXPECT_EQ(permissions(path), fs::perms::owner_read | fs::perms::owner_write);
}

// A spilled upload is renamed into place rather than copied a second time.
TEST_F(SaveAs, MovesASpillFileIntoPlace) {
    const FormFile* part = upload("moved content", 0);
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(spillFiles(), 1u);
    const std::string path = scratch / "saved.pdf";
    ASSERT_TRUE(part->saveAs(path));
    EXPECT_EQ(spillFiles(), 0u) << "the spill file became the saved file";
    EXPECT_EQ(readFile(path), "moved content");
    EXPECT_EQ(permissions(path), created);

    // The part still reads and saves as before.
    EXPECT_EQ(contentOf(part), "moved content");
    const std::string again = scratch / "again.pdf";
    ASSERT_TRUE(part->saveAs(again));
    EXPECT_EQ(readFile(again), "moved content");
    // Saving onto the path that took the renamed spill file still works.
    ASSERT_TRUE(part->saveAs(path));
    EXPECT_EQ(readFile(path), "moved content");

    endRequests();
    EXPECT_TRUE(fs::exists(path)) << "a saved file is the caller's";
}

TEST_F(SaveAs, CopiesASpillFileToAnotherFileSystem) {
    // A rename works only within one file system. /dev/shm on another device, and writable, forces
    // a copy; otherwise the test is skipped.
    struct stat here {}, there {};
    if (::stat("/dev/shm", &there) != 0 || ::stat(scratch.path().c_str(), &here) != 0 || here.st_dev == there.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    const std::string path = "/dev/shm/vellumo-form-test-" + std::to_string(::getpid());
    const FormFile* part = upload("copied content", 0);
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(part->saveAs(path));
    EXPECT_EQ(readFile(path), "copied content");
    EXPECT_EQ(permissions(path), created);
    // The copy leaves the spill file in place until the request ends.
    EXPECT_EQ(spillFiles(), 1u);
    fs::remove(path);
    endRequests();
    EXPECT_EQ(spillFiles(), 0u);
}

TEST_F(SaveAs, ReportsAFileThatCannotBeCreatedAndLeavesNothing) {
    // Both a part held in memory and a spilled part are tried.
    for (std::size_t maxMemory : {std::size_t{0}, std::size_t{1} << 20}) {
        const FormFile* part = upload("content", maxMemory);
        ASSERT_NE(part, nullptr);
        const std::string path = scratch / "missing-dir/saved.pdf";
        Status saved = part->saveAs(path);
        ASSERT_FALSE(saved);
        // The message names the open call and the path. The missing directory is not created, and
        // the part still reads afterwards.
        EXPECT_EQ(saved.error().message, "open " + path + ": no such file or directory");
        EXPECT_FALSE(fs::exists(scratch / "missing-dir"));
        EXPECT_EQ(contentOf(part), "content");
    }
}

}  // namespace
}  // namespace vellumo::http
