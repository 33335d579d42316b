// What `cmake --install` and the Debian package put on a user's system: the
// exact list of files, the desktop entry and metainfo as the desktop's own
// validators see them, the manual pages, and the icons.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/artwork.h"
#include "app/single_instance.h"
#include "child_program.h"

namespace {

// kId comes from DesktopAppId, and every installed desktop entry, metainfo and icon name is built
// from it. kRunMs gives each external tool four minutes before Finish kills it and reports -1.
const std::string kId = DesktopAppId;
constexpr int kRunMs = 240000;
// Sizes of the PNG icons under hicolor; ExpectedFiles and IconsAreTheWindowIcon both iterate over
// this list.
constexpr int kPngSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Every file under `root` (not folders), relative to it, sorted.
std::vector<std::string> FilesUnder(const QString& root)
{
    std::vector<std::string> files;
    // Hidden and System are included so that dot files and special files are listed too, and any
    // stray file fails the exact comparison.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.push_back(QDir(root).relativeFilePath(it.next()).toStdString());
    // Sorting both this list and ExpectedFiles makes the comparison independent of the iterator's
    // order.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> ExpectedFiles()
{
    // Nine fixed paths plus one PNG for each of the 8 sizes give 17 paths; size 48, for example,
    // yields usr/share/icons/hicolor/48x48/apps/ followed by kId and .png.
    std::vector<std::string> files = {
        "usr/bin/parlando",
        "usr/bin/parlando-convert",
        "usr/share/applications/" + kId + ".desktop",
        "usr/share/icons/hicolor/scalable/apps/" + kId + ".svg",
        "usr/share/doc/parlando/changelog.gz",
        "usr/share/doc/parlando/copyright",
        "usr/share/man/man1/parlando-convert.1.gz",
        "usr/share/man/man1/parlando.1.gz",
        "usr/share/metainfo/" + kId + ".metainfo.xml",
    };
    for (int size : kPngSizes)
        files.push_back("usr/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/" +
                        kId + ".png");
    std::sort(files.begin(), files.end());
    return files;
}

ProgramRun RunTool(const QString& program, const QStringList& args,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    // Tools run in the system temporary folder, with this process's environment unless one is
    // given.
    ChildProgram child(program, args, QDir::tempPath(), env);
    return child.Finish(kRunMs);
}

// An installation into a temporary DESTDIR with the prefix /usr.
class InstallTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // DESTDIR redirects the install into the temporary folder while --prefix /usr keeps
        // package paths, so files land under dir/usr. A non-zero exit from cmake --install fails
        // the test and prints its output.
        env.insert(QStringLiteral("DESTDIR"), dir.path());
        const ProgramRun run = RunTool(QStringLiteral(PARLANDO_CMAKE),
                                   {QStringLiteral("--install"), QStringLiteral(PARLANDO_BUILD_DIR),
                                    QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                   env);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    }

    QString Installed(const std::string& relative) const
    {
        return dir.filePath(QString::fromStdString(relative));
    }

    // QTemporaryDir removes the installed tree when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(InstallTree, HoldsExactlyTheExpectedFiles)
{
    EXPECT_EQ(FilesUnder(dir.path()), ExpectedFiles());
    for (const char* program : {"usr/bin/parlando", "usr/bin/parlando-convert"})
        EXPECT_TRUE(QFileInfo(Installed(program)).isExecutable()) << program;
}

TEST_F(InstallTree, ValidatorsAcceptTheDesktopEntryTheMetainfoAndTheManualPages)
{
    const ProgramRun desktop = RunTool(QStringLiteral("desktop-file-validate"),
                                   {Installed("usr/share/applications/" + kId + ".desktop")});
    EXPECT_EQ(desktop.exitCode, 0);
    // A hint can be printed while the exit code stays 0, so the empty combined output is checked
    // as well.
    EXPECT_EQ(desktop.out + desktop.err, "");  // not even a hint

    const ProgramRun metainfo = RunTool(QStringLiteral("appstreamcli"),
                                    {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                     Installed("usr/share/metainfo/" + kId + ".metainfo.xml")});
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.out << metainfo.err;

    // groff's warnings, as Debian's package checker asks for them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed locale and an 80-column width keep the rendering independent of the terminal and
    // locale of the test run.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MANROFFSEQ"), QString());
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    for (const char* page : {"usr/share/man/man1/parlando.1.gz", "usr/share/man/man1/parlando-convert.1.gz"}) {
        // --warnings turns on groff's warnings and -l reads the installed file instead of
        // searching the manual path. Any text on standard error fails the page, and empty standard
        // output would mean nothing was rendered.
        const ProgramRun man = RunTool(QStringLiteral("man"),
                                   {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                                    QStringLiteral("-l"), QStringLiteral("-Tutf8"), QStringLiteral("-Z"),
                                    Installed(page)},
                                   env);
        EXPECT_EQ(man.exitCode, 0) << page;
        EXPECT_EQ(man.err, "") << page;
        EXPECT_NE(man.out.size(), 0u) << page;
    }
}

// A file manager offers Parlando for every kind of file the playlist plays,
// and hands the files over as a list of paths.
TEST_F(InstallTree, DesktopEntryOpensThePlaylistsFileTypes)
{
    QFile file(Installed("usr/share/applications/" + kId + ".desktop"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::set<QString> listed;
    QStringList lines;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        lines << line;
        // mid(9) drops the nine characters of MimeType=, and SkipEmptyParts drops the empty piece
        // after the trailing semicolon.
        if (line.startsWith(QStringLiteral("MimeType=")))
            for (const QString& type : line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts))
                listed.insert(type);
    }
    // The lines are trimmed before this, so these keys must match exactly, apart from surrounding
    // spaces.
    EXPECT_TRUE(lines.contains(QStringLiteral("Exec=parlando %F")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Icon=") + QString::fromStdString(kId)));

    const QMimeDatabase mime;
    for (const char* name : {"a.ogg", "a.wav", "a.mp3", "a.mpg", "a.mpeg", "a.avi", "a.wmv", "a.asf", "a.mp4", "a.m4v",
                             "a.mkv", "a.webm", "a.mov", "a.ogv", "a.flac", "a.opus", "a.oga", "a.m4a", "a.aac",
                             "a.wma", "a.aiff", "a.aif"}) {
        // The type is found by extension only, since no such files exist. It counts as offered
        // when the entry lists its canonical name or any of its aliases.
        const QMimeType type = mime.mimeTypeForFile(QString::fromLatin1(name), QMimeDatabase::MatchExtension);
        bool offered = listed.count(type.name()) > 0;
        for (const QString& alias : type.aliases())
            offered = offered || listed.count(alias) > 0;
        EXPECT_TRUE(offered) << name << " is " << type.name().toStdString();
    }
}

// Converting both sides to ARGB32 keeps a difference in pixel format from failing the QImage
// comparison.
QImage Argb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Share of pixels where some channel differs by more than a quarter.
double DifferentPixels(const QImage& a, const QImage& b)
{
    // a and b must be the same size. A pixel counts when its largest channel difference exceeds 64
    // of 255. For example, red 255 against 180 differs by 75 and counts. In a 128x128 image, 81
    // such pixels give 81/16384 ≈ 0.0049, just under the 0.005 limit used below.
    int different = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (d > 64)
                ++different;
        }
    }
    return different / static_cast<double>(a.width() * a.height());
}

TEST_F(InstallTree, IconsAreTheWindowIcon)
{
    const QIcon window = LoadIconResource(kIconMainWindow);
    const std::string hicolor = "usr/share/icons/hicolor/";
    for (int size : kPngSizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const QImage png(Installed(hicolor + name + "/apps/" + kId + ".png"));
        ASSERT_EQ(png.size(), QSize(size, size)) << name;
        // Only sizes that the window icon resource holds are compared pixel for pixel. Other sizes
        // are checked only for their dimensions, because pixmap() would scale the image.
        if (window.availableSizes().contains(QSize(size, size))) {
            EXPECT_EQ(Argb(png), Argb(window.pixmap(size).toImage())) << name;
        }
    }

    QSvgRenderer svg(Installed(hicolor + "scalable/apps/" + kId + ".svg"));
    ASSERT_TRUE(svg.isValid());
    // At the size it was painted for; at others the bitmap's half-pixel inset scales too.
    QImage drawn(128, 128, QImage::Format_ARGB32);
    // A new QImage holds undefined data, so it is cleared to transparent before the SVG is painted
    // over all 128x128 pixels.
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    svg.render(&painter);
    painter.end();
    EXPECT_LT(DifferentPixels(drawn, Argb(QImage(Installed(hicolor + "128x128/apps/" + kId + ".png")))), 0.005);
}

TEST(DebianPackage, NamesItsDependenciesAndCarriesTheInstalledFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // cpack builds the .deb in the temporary folder from the build tree's CPackConfig.cmake. The
    // expected name is parlando_, the version, _, then the dpkg architecture with its newline
    // trimmed, and .deb.
    const ProgramRun cpack = RunTool(QStringLiteral(PARLANDO_CPACK),
                                 {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                  QStringLiteral(PARLANDO_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
                                  dir.path()});
    ASSERT_EQ(cpack.exitCode, 0) << cpack.out << cpack.err;
    const std::string arch = RunTool(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out;
    const QString deb = dir.filePath(QStringLiteral("parlando_" PARLANDO_VERSION "_") +
                                     QString::fromStdString(arch).trimmed() + QStringLiteral(".deb"));
    ASSERT_TRUE(QFileInfo::exists(deb)) << cpack.out;

    // field reads one control field with dpkg-deb -f and splits it at ", ", so each dependency
    // becomes one entry. An absent field yields a list with one empty string.
    const auto field = [&](const char* name) {
        return QString::fromStdString(RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QString::fromLatin1(name)}).out)
            .trimmed()
            .split(QStringLiteral(", "));
    };
    EXPECT_EQ(field("Package"), QStringList{QStringLiteral("parlando")});
    // The libraries with the versions dpkg-shlibdeps found; what is only
    // loaded at run time or needed to read the window, by name.
    const QStringList depends = field("Depends");
    for (const char* library : {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6dbus6",
                                "libqt6multimedia6", "libvorbisenc2", "libvorbis0a", "libogg0"}) {
        // Each library must carry a minimum version, checked by the prefix of its name followed by
        // " (>= ". fonts-nanum must appear exactly, with no version.
        const QString prefix = QString::fromLatin1(library) + QStringLiteral(" (>= ");
        EXPECT_TRUE(std::any_of(depends.begin(), depends.end(), [&](const QString& d) { return d.startsWith(prefix); }))
            << library << " in " << depends.join(QStringLiteral(", ")).toStdString();
    }
    EXPECT_TRUE(depends.contains(QStringLiteral("fonts-nanum")));
    EXPECT_TRUE(field("Recommends").contains(QStringLiteral("pulseaudio | pipewire-pulse")));

    const QString tree = dir.filePath(QStringLiteral("tree"));
    ASSERT_EQ(RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, tree}).exitCode, 0);
    // The unpacked package must hold the same 17 files as the DESTDIR install.
    EXPECT_EQ(FilesUnder(tree), ExpectedFiles());
    EXPECT_TRUE(field("Recommends").contains(QStringLiteral("qt6-wayland")));

    // Debian's package checker finds nothing that breaks its policy.
    const ProgramRun lintian = RunTool(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error"), deb});
    EXPECT_EQ(lintian.exitCode, 0) << lintian.out << lintian.err;
    EXPECT_EQ(lintian.out.find("E: "), std::string::npos) << lintian.out;
}

}  // namespace
