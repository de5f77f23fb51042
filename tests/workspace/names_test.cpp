#include "workspace/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellumo::workspace {
namespace {

struct Case {
    std::string input;
    std::string expected;
};

TEST(QuotedForm, EscapesWhatIsNotPrintable) {
    const std::vector<Case> cases = {
        {"", R"("")"},
        {"report.pdf", R"("report.pdf")"},
        {"two words.pdf", R"("two words.pdf")"},
        {"say \"hi\".pdf", R"("say \"hi\".pdf")"},
        {"back\\slash.pdf", R"("back\\slash.pdf")"},
        {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
        {std::string("nul\0.pdf", 8), R"("nul\x00.pdf")"},
        {"\x01\x1b\x1f", R"("\x01\x1b\x1f")"},
        {"del\x7f", R"("del\x7f")"},
        // Latin-1: U+0080 is a control, U+00A0 a space other than the ASCII
        // one, U+00AD a format character; U+00A1 and é are printable.
        {"\xc2\x80", R"("\u0080")"},
        {"no\xc2\xa0" "break", R"("no\u00a0break")"},
        {"soft\xc2\xad" "hyphen", R"("soft\u00adhyphen")"},
        {"\xc2\xa1\xc3\xa9t\xc3\xa9", "\"\xc2\xa1\xc3\xa9t\xc3\xa9\""},
        {"zero\xe2\x80\x8bwidth", R"("zero\u200bwidth")"},
        {"line\xe2\x80\xa8sep", R"("line\u2028sep")"},
        {"\xef\xbb\xbf" "bom", R"("\ufeffbom")"},
        {"\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82.pdf", "\"\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82.pdf\""},
        {"\xe6\x96\x87\xe6\x9b\xb8", "\"\xe6\x96\x87\xe6\x9b\xb8\""},
        // Combining acute accent (a mark) stays; an emoji is a symbol.
        {"e\xcc\x81", "\"e\xcc\x81\""},
        {"\xf0\x9f\x93\x84.pdf", "\"\xf0\x9f\x93\x84.pdf\""},
        // Private use, a tag character and an unassigned code point.
        {"\xee\x80\x80", R"("\ue000")"},
        {"\xf3\xb0\x80\x80", R"("\U000f0000")"},
        {"\xf3\xa0\x80\x81", R"("\U000e0001")"},
        {"\xf0\xb2\x8e\xb0", R"("\U000323b0")"},
        {"\xef\xbf\xbe", R"("\ufffe")"},
        // U+FFFD written out is a symbol like any other.
        {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
        // Characters added in Unicode 15.0 are printable; one added in 16.0
        // is still unassigned here.
        {"\xf0\x9f\xab\xa8", "\"\xf0\x9f\xab\xa8\""},
        {"\xf0\xb1\x8d\x90", "\"\xf0\xb1\x8d\x90\""},
        {"\xf0\x91\x8f\x90", R"("\U000113d0")"},
    };
    for (const Case& c : cases) EXPECT_EQ(quotedForm(c.input), c.expected) << c.expected;
}

TEST(QuotedForm, WritesEachByteOfBrokenUtf8) {
    const std::vector<Case> cases = {
        {"\xff", R"("\xff")"},
        {"a\xfe\xff" "b", R"("a\xfe\xffb")"},
        // A lone continuation byte, and a sequence cut short before "A".
        {"\x80", R"("\x80")"},
        {"\xe2\x82" "A", R"("\xe2\x82A")"},
        {"\xe2\x82", R"("\xe2\x82")"},
        // Overlong forms, an encoded surrogate, and past U+10FFFF.
        {"\xc0\xaf", R"("\xc0\xaf")"},
        {"\xe0\x80\xaf", R"("\xe0\x80\xaf")"},
        {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
        {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
        // A valid character right after a broken one is kept whole.
        {"\xc3\xc3\xa9", "\"\\xc3\xc3\xa9\""},
    };
    for (const Case& c : cases) EXPECT_EQ(quotedForm(c.input), c.expected) << c.expected;
}

TEST(SafeBaseName, KeepsOnlyTheLastElement) {
    const std::vector<Case> cases = {
        {"report.pdf", "report.pdf"},
        {"a/b/report.pdf", "report.pdf"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\windows\\win.ini", "win.ini"},
        {"C:\\x\\y.pdf", "y.pdf"},
        {"c:y.pdf", "y.pdf"},
        {"C:", "document.pdf"},
        {"C:\\", "document.pdf"},
        {"dir/", "dir"},
        {"dir\\sub\\\\", "sub"},
        {"mixed/sep\\name.pdf", "name.pdf"},
        {"/", "document.pdf"},
        {"\\\\server\\share\\", "share"},
        {"", "document.pdf"},
        {".", "document.pdf"},
        {"a/.", "document.pdf"},
        {"./", "document.pdf"},
        {"..", ".."},
        {"../", ".."},
        // Only a letter before the colon makes a drive.
        {"1:x.pdf", "1:x.pdf"},
        {"ab:x.pdf", "ab:x.pdf"},
        {"x/C:y.pdf", "C:y.pdf"},
        {"say \"hi\".pdf", "say \"hi\".pdf"},
    };
    for (const Case& c : cases) EXPECT_EQ(safeBaseName(c.input), c.expected) << c.input;
}

TEST(DispositionHeader, KindThenQuotedName) {
    EXPECT_EQ(dispositionHeader("inline", "document.pdf"), R"(inline; filename="document.pdf")");
    EXPECT_EQ(dispositionHeader("attachment", "say \"hi\".pdf"), R"(attachment; filename="say \"hi\".pdf")");
    EXPECT_EQ(dispositionHeader("attachment", "\xd0\x94\xd0\xb0.pdf"), "attachment; filename=\"\xd0\x94\xd0\xb0.pdf\"");
    EXPECT_EQ(dispositionHeader("inline", "a\r\nSet-Cookie: x"), R"(inline; filename="a\r\nSet-Cookie: x")");
}

}  // namespace
}  // namespace vellumo::workspace
