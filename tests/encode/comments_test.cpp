// Tag texts: code page to UTF-16 to UTF-8, cutting, and the comment list.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encode/comments.h"
#include "encode/encode_job.h"
#include "encode/text_convert.h"
#include "encode_test_support.h"

namespace {

// Takes ownership of a malloc'd result: it copies the text and frees the buffer. A null result
// becomes "<null>", which shows up in failure messages and differs from every expected text in
// these tables.
std::string Owned(char* text)
{
    std::string s = text ? text : "<null>";
    std::free(text);
    return s;
}

struct Utf16Case {
    const char* name;
    std::u16string in;
    std::string out;
};

class Utf16ToUtf8Test : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToUtf8Test, EncodesEachUnitRange)
{
    // Each row gives UTF-16 units and the exact UTF-8 bytes expected, covering one-, two-, three-
    // and four-byte encodings.
    EXPECT_EQ(Owned(Utf16ToUtf8(GetParam().in.c_str())), GetParam().out);
}

// The lone-surrogate row expects 0xD800 to be written by itself as a three-byte sequence rather
// than rejected, with the following 'A' kept.
INSTANTIATE_TEST_SUITE_P(
    Units, Utf16ToUtf8Test,
    ::testing::Values(Utf16Case{"Ascii", u"Az", "Az"},
                      Utf16Case{"TwoBytes", u"\u00E9\u07FF", "\xC3\xA9\xDF\xBF"},
                      Utf16Case{"ThreeBytesHangul", u"\uC548\uB155", "\xEC\x95\x88\xEB\x85\x95"},
                      Utf16Case{"SurrogatePair", u"\U0001F600", "\xF0\x9F\x98\x80"},
                      Utf16Case{"LoneHighSurrogateAsThreeBytes", std::u16string{char16_t(0xD800), u'A'},
                                "\xED\xA0\x80" "A"},
                      Utf16Case{"Empty", u"", ""}),
    RowName());

TEST(ToUtf8, ConvertsCodePage949Hangul)
{
    // The capture makes sure a successful conversion prints nothing to the encoder's console.
    ConsoleCapture console;
    EXPECT_EQ(Owned(ToUtf8("\xBE\xC8\xB3\xE7", "CP949")), "\xEC\x95\x88\xEB\x85\x95");
    EXPECT_EQ(Owned(ToUtf8("Live 2024", "CP949")), "Live 2024");
    EXPECT_EQ(console.Text(), "");
}

TEST(ToUtf8, FailsWithTheErrorCodeOnBadBytesOrAnUnknownCodePage)
{
    ConsoleCapture console;
    // Bytes that are invalid in the code page and an unknown code page both return null, and each
    // prints its own error line.
    EXPECT_EQ(ToUtf8("ab\xFF\xFF", "CP949"), nullptr);
    EXPECT_EQ(ToUtf8("ab", "NO-SUCH-CODE-PAGE"), nullptr);
    EXPECT_EQ(console.Text(), "Unicode translation error 84\nUnicode translation error 22\n");  // EILSEQ, EINVAL
}

// Strings are built with the lengths from `comment_lengths`, so entries are compared byte for byte
// and not cut at an embedded zero.
std::vector<std::string> Entries(const vorbis_comment& vc)
{
    std::vector<std::string> entries;
    for (int i = 0; i < vc.comments; ++i)
        entries.emplace_back(vc.user_comments[i], static_cast<std::size_t>(vc.comment_lengths[i]));
    return entries;
}

struct TagCase {
    const char* name;
    EncodeJobRequest texts;
    std::vector<std::string> entries;
    std::string console;
};

class BuildCommentsTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(BuildCommentsTest, AddsTheNonEmptyTextsInTagOrder)
{
    ConsoleCapture console;
    vorbis_comment vc;
    // The struct is passed to `BuildComments` uninitialised and cleared afterwards, so the test
    // relies on `BuildComments` to set it up.
    BuildComments(&vc, GetParam().texts, "CP949");
    EXPECT_EQ(Entries(vc), GetParam().entries);
    EXPECT_EQ(console.Text(), GetParam().console);
    vorbis_comment_clear(&vc);
}

// The arguments come in the order title, date, encoder, genre. The expected entries still list
// genre first, so the order stored does not follow the order the fields were set.
EncodeJobRequest Texts(std::string title, std::string date, std::string maker, std::string genre)
{
    EncodeJobRequest r;
    r.title = std::move(title);
    r.date = std::move(date);
    r.encodedBy = std::move(maker);
    r.genre = std::move(genre);
    return r;
}

// In the last row the title cannot be converted, so it is left out with two console lines while
// the date is still added. In the spaces row a single space counts as text and is stored.
INSTANTIATE_TEST_SUITE_P(
    Tags, BuildCommentsTest,
    ::testing::Values(
        TagCase{"NoneWhenAllEmpty", Texts("", "", "", ""), {}, ""},
        TagCase{"AllFourGenreFirstMakerUpperCase", Texts("\xBE\xC8\xB3\xE7", "2024", "kim", "speech"),
                {"genre=speech", "title=\xEC\x95\x88\xEB\x85\x95", "date=2024", "ENCODED_BY=kim"}, ""},
        TagCase{"GenreAndDateOnly", Texts("", "1999", "", "pop"), {"genre=pop", "date=1999"}, ""},
        TagCase{"SpacesAreNotEmpty", Texts(" ", "", "", ""), {"title= "}, ""},
        TagCase{"UnconvertibleTextLeftOut", Texts("\xFF\xFF", "2024", "", ""), {"date=2024"},
                "Unicode translation error 84\nCouldn't convert comment to UTF-8, cannot add\n"}),
    RowName());

}  // namespace
