// Code page conversions: the locale's code page, cutting between
// characters, typed texts to the local code page and paths for display.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/text_convert.h"

namespace {

// One locale codeset name and the code page it must map to.
struct CodesetCase {
    const char* name;
    const char* codeset;
    const char* codePage;
};

class CodePageForCodesetCases : public ::testing::TestWithParam<CodesetCase> {};

TEST_P(CodePageForCodesetCases, MapsTheLocalesCodeset)
{
    EXPECT_EQ(CodePageForCodeset(GetParam().codeset), GetParam().codePage);
}

// EUC-KR in either spelling maps to CP949, and the C locale's ASCII name maps to UTF-8. Other
// names pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Codesets, CodePageForCodesetCases,
    ::testing::Values(CodesetCase{"EucKrAsGlibcNamesIt", "EUC-KR", "CP949"}, CodesetCase{"EucKrLowerCase", "euckr", "CP949"},
                      CodesetCase{"Cp949Stays", "CP949", "CP949"}, CodesetCase{"Utf8Stays", "UTF-8", "UTF-8"},
                      CodesetCase{"CLocaleAscii", "ANSI_X3.4-1968", "UTF-8"},
                      CodesetCase{"Latin1Stays", "ISO-8859-1", "ISO-8859-1"}),
    [](const ::testing::TestParamInfo<CodesetCase>& row) { return std::string(row.param.name); });

TEST(ConvertText, Cp949ExtensionSyllablesNeedTheCodePageAnEucKrLocaleMapsTo)
{
    // 8C 63 is 똠, a syllable of CP949's extension that glibc's EUC-KR
    // converter passes on as two wrong characters.
    std::string utf8;
    int error = 0;
    ASSERT_TRUE(ConvertText("\x8C\x63", CodePageForCodeset("EUC-KR").c_str(), "UTF-8", &utf8, &error));
    EXPECT_EQ(utf8, "똠");
}

TEST(ConvertText, FailsOnBadBytesAndUnknownCodePages)
{
    std::string out;
    int error = 0;
    // Bytes that form no character set EILSEQ, and a text ending partway through a character sets
    // EINVAL. An unknown code page only has to fail.
    EXPECT_FALSE(ConvertText("ab\xFF\xFF", "CP949", "UTF-8", &out, &error));
    EXPECT_EQ(error, EILSEQ);
    EXPECT_FALSE(ConvertText("ab\xBE", "CP949", "UTF-8", &out, &error));
    EXPECT_EQ(error, EINVAL);
    EXPECT_FALSE(ConvertText("ab", "NO-SUCH-CODE-PAGE", "UTF-8", &out, &error));
}

TEST(CutLocalText, CutsBeforeACharacterThatWouldBeSplit)
{
    const std::string hangul949 = "\xBE\xC8";  // one two-byte character
    // 254 a's and a two-byte character make 256 bytes, so the cut at 255 falls before the
    // character. 253 a's plus the character make 255 and keep it, dropping only the b.
    EXPECT_EQ(CutLocalText(std::string(254, 'a') + hangul949, 255, "CP949"), std::string(254, 'a'));
    EXPECT_EQ(CutLocalText(std::string(253, 'a') + hangul949 + "b", 255, "CP949"), std::string(253, 'a') + hangul949);
    EXPECT_EQ(CutLocalText(std::string(300, 'a'), 255, "CP949"), std::string(255, 'a'));
    const std::string hangulUtf8 = "\xEC\x95\x88";
    // In UTF-8, a three-byte character after 253 a's would end at byte 256 and is dropped. After
    // 252 a's it ends at exactly 255 and stays.
    EXPECT_EQ(CutLocalText(std::string(253, 'a') + hangulUtf8, 255, "UTF-8"), std::string(253, 'a'));
    const std::string exact = std::string(252, 'a') + hangulUtf8;
    EXPECT_EQ(CutLocalText(exact, 255, "UTF-8"), exact);
}

TEST(ToCodePage, KoreanInCp949AndUtf8)
{
    EXPECT_EQ(ToCodePage("한가", "CP949", 255), "\xC7\xD1\xB0\xA1");
    EXPECT_EQ(ToCodePage("한가", "UTF-8", 255), "한가");
    // An unknown codeset leaves the UTF-8 text as it was, and an empty text stays empty.
    EXPECT_EQ(ToCodePage("한가", "no-such-codeset", 255), "한가");
    EXPECT_EQ(ToCodePage("", "CP949", 255), "");
}

TEST(ToCodePage, MissingCharactersBecomeQuestionMarks)
{
    // A character that CP949 lacks becomes a question mark, and its neighbours are kept.
    const std::string text = ToCodePage("a\U0001F3B5b", "CP949", 255);
    EXPECT_EQ(text.front(), 'a');
    EXPECT_EQ(text.back(), 'b');
    EXPECT_NE(text.find('?'), std::string::npos);
}

TEST(ToCodePage, LongTextIsCutBetweenCharacters)
{
    std::string hangul;
    for (int i = 0; i < 200; ++i)
        hangul += "가";  // 2 bytes in CP949, 3 in UTF-8
    // 400 CP949 bytes are cut to 127 whole characters, 254 bytes, while 85 three-byte UTF-8
    // characters fill exactly 255. One a plus 63 four-byte characters makes 253, since a 64th
    // would reach 257.
    EXPECT_EQ(ToCodePage(hangul, "CP949", 255).size(), 254u);
    EXPECT_EQ(ToCodePage(hangul, "UTF-8", 255).size(), 255u);
    std::string notes = "a";
    for (int i = 0; i < 100; ++i)
        notes += "\U0001F3B5";  // 4 bytes in UTF-8
    EXPECT_EQ(ToCodePage(notes, "UTF-8", 255), notes.substr(0, 253));
    EXPECT_EQ(ToCodePage(std::string(300, 'x'), "UTF-8", 255), std::string(255, 'x'));
}

TEST(ToDisplayText, ConvertsPathsAndMarksBytesThatAreNoCharacter)
{
    EXPECT_EQ(ToDisplayText("/home/\xC7\xD1/\xB3\xEC\xC0\xBD.wav", "CP949"), "/home/한/녹음.wav");
    EXPECT_EQ(ToDisplayText("/home/한.wav", "UTF-8"), "/home/한.wav");
    // A byte that is no character becomes a three-byte mark, and so does a lone trailing byte in
    // CP949. An unknown codeset leaves plain text alone.
    EXPECT_EQ(ToDisplayText("a\xFF" "b", "UTF-8"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(ToDisplayText("a\xC7", "CP949"), "a\xEF\xBF\xBD");
    EXPECT_EQ(ToDisplayText("plain", "no-such-codeset"), "plain");
}

}  // namespace
