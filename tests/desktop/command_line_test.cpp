// The command line of parlando: what it asks for, the files it keeps, and
// the program's answers to --help, --version and wrong options.
#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "child_program.h"

namespace {

// One row of the parse table: a test name, the arguments after the program name, the expected
// AppParse result, and the files expected in AppOptions::files.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    AppParse result;
    std::vector<std::string> files;
};

class AppOptionsParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AppOptionsParse, ReadsTheCommandLine)
{
    std::vector<std::string> args = GetParam().args;
    // argv is built as main receives it, with a program name first and a terminating nullptr that
    // the argc below leaves out. The strings come from the local copy args, because data() needs
    // non-const strings.
    std::vector<char*> argv{const_cast<char*>("parlando")};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    AppOptions options;
    EXPECT_EQ(ParseAppOptions(static_cast<int>(argv.size()) - 1, argv.data(), options), GetParam().result);
    // After a usage error the file list is not compared, so whatever the parser left in files is
    // ignored.
    if (GetParam().result != AppParse::UsageError) {
        EXPECT_EQ(options.files, GetParam().files);
    }
}

// The rows set the parser's rules. -h and --version decide the result wherever they appear, yet
// the files around them are still collected. -- makes everything after it a plain file. One
// unknown letter in a group such as -hx fails the whole line. Qt's own -platform is refused. The
// last lambda names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Rows, AppOptionsParse,
    ::testing::Values(ParseCase{"Nothing", {}, AppParse::Run, {}},
                      ParseCase{"Files", {"a.ogg", "b c.wav", "/x/y.mp3"}, AppParse::Run, {"a.ogg", "b c.wav", "/x/y.mp3"}},
                      ParseCase{"LongHelp", {"--help"}, AppParse::Help, {}},
                      ParseCase{"ShortHelpBeforeAFile", {"-h", "a.ogg"}, AppParse::Help, {"a.ogg"}},
                      ParseCase{"VersionAfterAFile", {"a.ogg", "--version"}, AppParse::Version, {"a.ogg"}},
                      ParseCase{"ShortVersion", {"-V"}, AppParse::Version, {}},
                      ParseCase{"DoubleDashEndsOptions", {"--", "-h", "--version"}, AppParse::Run, {"-h", "--version"}},
                      ParseCase{"UnknownLongOption", {"--record", "a.ogg"}, AppParse::UsageError, {}},
                      ParseCase{"UnknownLetterInAGroup", {"-hx"}, AppParse::UsageError, {}},
                      ParseCase{"QtOptionsAreNotTaken", {"-platform", "offscreen"}, AppParse::UsageError, {}}),
    [](const ::testing::TestParamInfo<ParseCase>& row) { return std::string(row.param.name); });

TEST(PlaylistFiles, KeepsExistingFilesInOrderAsAbsolutePaths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The base folder is taken in canonical form, so the expected absolute paths can be built by
    // plain concatenation.
    const std::string folder = QDir(dir.path()).canonicalPath().toStdString();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    for (const char* name : {"/a.ogg", "/sub/b.wav", "/노래 1.mp3"})
        std::ofstream(folder + name) << "data";

    // Relative names are joined to the base folder and an absolute name passes as is. missing.ogg,
    // which does not exist, and sub, which is a folder, are dropped. Order follows the input, and
    // ./a.ogg stays as a second entry without its dot removed, so duplicates are kept.
    const std::vector<std::string> files = PlaylistFiles(
        {"sub/b.wav", "missing.ogg", folder + "/a.ogg", "sub", "노래 1.mp3", "./a.ogg"}, folder);
    EXPECT_EQ(files, (std::vector<std::string>{folder + "/sub/b.wav", folder + "/a.ogg", folder + "/노래 1.mp3",
                                               folder + "/./a.ogg"}));
    // From the root folder no double slash.
    EXPECT_EQ(PlaylistFiles({folder.substr(1) + "/a.ogg"}, "/"), (std::vector<std::string>{folder + "/a.ogg"}));
}

// Expected outcome of one run: the exit code, the start of standard output, compared as a prefix,
// and the whole of standard error.
struct ProgramCase {
    const char* name;
    QStringList args;
    int exitCode;
    std::string outStart;
    std::string err;
};

class ParlandoAnswers : public ::testing::TestWithParam<ProgramCase> {};

// No display and no bus: these answers must not need Qt at all.
TEST_P(ParlandoAnswers, WithoutOpeningAWindow)
{
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With the display, Wayland, platform and session bus variables removed, any attempt to open a
    // window or reach the bus would fail or stall. The 20 s deadline of Finish turns a stall into
    // exit code -1.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    ChildProgram parlando(QStringLiteral(PARLANDO_PATH), GetParam().args, dir.path(), env);
    const ProgramRun run = parlando.Finish(20000);
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    // Only a prefix of the output is compared, so an empty outStart accepts any output.
    EXPECT_EQ(run.out.substr(0, GetParam().outStart.size()), GetParam().outStart) << run.out;
    EXPECT_EQ(run.err, GetParam().err);
}

// Unknown options exit with 2 and print only the offending option plus a hint to --help on
// standard error. In -Vq the unknown q is reported even though V asks for the version, so the
// usage error wins.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParlandoAnswers,
    ::testing::Values(
        ProgramCase{"Help", {QStringLiteral("--help")}, 0, "사용법: parlando [파일...]\n", ""},
        ProgramCase{"Version", {QStringLiteral("-V")}, 0, "parlando " PARLANDO_VERSION "\n", ""},
        ProgramCase{"UnknownOption",
                    {QStringLiteral("a.ogg"), QStringLiteral("--record")},
                    2,
                    "",
                    "parlando: 모르는 옵션입니다: --record\n자세한 것은 'parlando --help'를 보세요.\n"},
        ProgramCase{"UnknownLetter",
                    {QStringLiteral("-Vq")},
                    2,
                    "",
                    "parlando: 모르는 옵션입니다: -q\n자세한 것은 'parlando --help'를 보세요.\n"}),
    [](const ::testing::TestParamInfo<ProgramCase>& row) { return std::string(row.param.name); });

TEST(ParlandoHelp, NamesTheEnvironmentItReads)
{
    QTemporaryDir dir;
    ChildProgram parlando(QStringLiteral(PARLANDO_PATH), {QStringLiteral("--help")}, dir.path(),
                          QProcessEnvironment::systemEnvironment());
    const ProgramRun run = parlando.Finish(20000);
    // find only checks that each name appears somewhere in the help output, not where.
    for (const char* name : {"QT_MEDIA_BACKEND", "PARLANDO_MIXER_DEVICE", "DBUS_SESSION_BUS_ADDRESS", "--version"})
        EXPECT_NE(run.out.find(name), std::string::npos) << name;
}

}  // namespace
