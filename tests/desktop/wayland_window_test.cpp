// The real program in a Wayland session of the test's own: Weston drawing
// in software (no EGL), Qt on its Wayland plugin. What the user would see
// is read back from the compositor with weston-screenshooter.
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include <memory>
#include <string>
#include <vector>

#include "app/dialog_fixture.h"
#include "child_program.h"
#include "play/video_files.h"
#include "weston_session.h"

namespace {

constexpr int kSide = 430;  // the video window's default size
constexpr int kWaitMs = 20000;

bool Red(QColor c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; }
bool Brush(QColor c) { return c == QColor(169, 171, 248); }  // the window's background

// The rows and columns of `shot` with more than 200 pixels of a colour (a
// picture or the window, not the red dot of the logo), and the pixels of
// that colour inside them.
struct ColourArea {
    QRect box;
    int pixels = 0;
};

ColourArea AreaOf(const QImage& shot, bool (*colour)(QColor))
{
    std::vector<int> rows(std::size_t(shot.height())), columns(std::size_t(shot.width()));
    for (int y = 0; y < shot.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x)
            if (colour(QColor(line[x]))) {
                ++rows[std::size_t(y)];
                ++columns[std::size_t(x)];
            }
    }
    ColourArea area;
    int top = -1, bottom = -1, left = -1, right = -1;
    for (int y = 0; y < shot.height(); ++y)
        if (rows[std::size_t(y)] > 200) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    for (int x = 0; x < shot.width(); ++x)
        if (columns[std::size_t(x)] > 200) {
            left = left < 0 ? x : left;
            right = x;
        }
    if (top < 0 || left < 0)
        return area;
    area.box = QRect(QPoint(left, top), QPoint(right, bottom));
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            area.pixels += colour(shot.pixelColor(x, y)) ? 1 : 0;
    return area;
}

// Pixels of `a` at `rect` + `aOffset` that differ by more than 24 in a
// channel from `b` at `rect`.
int DifferentPixels(const QImage& a, QPoint aOffset, const QImage& b, const QRect& rect)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor p = a.pixelColor(QPoint(x, y) + aOffset), q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > 24 || std::abs(p.green() - q.green()) > 24 ||
                std::abs(p.blue() - q.blue()) > 24)
                ++count;
        }
    return count;
}

int DarkPixels(const QImage& image, const QRect& rect)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += qGray(image.pixel(x, y)) < 96 ? 1 : 0;
    return count;
}

bool HasHangul(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3)
            return true;
    return false;
}

// The same window on the offscreen platform, with the player half shown
// as a file from the command line shows it: what the compositor must show.
class WaylandWindow : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        dialog->Item<QPushButton>(1051)->click();
        Show();
        reference = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
        area = dialog->Control(1056);
    }

    // The real program, alone (no session bus), in `weston`, playing `video`.
    std::unique_ptr<ChildProgram> StartParlando(WestonSession& weston, const std::string& video)
    {
        QProcessEnvironment env = weston.Session(QProcessEnvironment::systemEnvironment());
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return std::make_unique<ChildProgram>(QStringLiteral(PARLANDO_PATH),
                                              QStringList{QString::fromStdString(video)}, dir.path(), env);
    }

    // Waits until `weston` shows a red area of the video window's size;
    // the last screenshot goes to `shot`.
    bool ShowsRedPicture(WestonSession& weston, QImage& shot, ColourArea& red)
    {
        return WaitFor(
            [&] {
                shot = weston.Screenshot();
                red = AreaOf(shot, Red);
                return red.box.size() == QSize(kSide, kSide);
            },
            kWaitMs);
    }

    // Where the window's own top left corner lies in a screenshot whose
    // video picture's top left is `picture`.
    QPoint WindowOrigin(QPoint picture) const { return picture - area->mapTo(dialog.get(), QPoint(10, 10)); }

    VideoFiles files;
    QImage reference;
    QWidget* area = nullptr;
};

// Under a compositor without EGL, the window starts, draws its Korean texts
// as on any other platform, and shows a video's picture at its place in the
// picture area while its clock runs.
TEST_F(WaylandWindow, HeadlessWestonShowsTheWindowItsTextsAndAVideo)
{
    WestonSession weston(QStringLiteral("headless-backend.so"));
    ASSERT_TRUE(weston.Ready()) << weston.Log().toStdString();
    const std::string video = files.Generate("red.avi", "color=c=red:s=320x240", "mpeg4", "pcm_s16le", 30);
    ASSERT_FALSE(video.empty());
    const auto parlando = StartParlando(weston, video);

    QImage shot;
    ColourArea red;
    ASSERT_TRUE(ShowsRedPicture(weston, shot, red))
        << "red " << red.box.width() << " x " << red.box.height() << "; " << parlando->ErrorOutput();
    EXPECT_GT(red.pixels, kSide * kSide * 99 / 100) << "the whole picture is drawn";
    const QPoint origin = WindowOrigin(red.box.topLeft());

    // The window's Korean static texts, pixel for pixel as drawn offscreen.
    int texts = 0;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->isVisible() || !HasHangul(label->text()))
            continue;
        ++texts;
        const QFontMetrics metrics(label->font());
        for (const QChar c : label->text())
            EXPECT_TRUE(metrics.inFont(c)) << "no glyph in the window's font: " << label->text().toStdString();
        const QRect rect(label->mapTo(dialog.get(), QPoint(0, 0)), label->size());
        EXPECT_GT(DarkPixels(reference, rect), 20) << label->text().toStdString();
        EXPECT_LE(DifferentPixels(shot, origin, reference, rect), rect.width() * rect.height() / 50)
            << label->text().toStdString();
    }
    EXPECT_GE(texts, 5);

    // The clock runs and is shown: the position text changes, the picture stays.
    auto* position = dialog->Control(1047);
    const QRect positionRect(position->mapTo(dialog.get(), QPoint(0, 0)), position->size());
    QTest::qWait(2100);
    const QImage later = weston.Screenshot();
    EXPECT_GT(DifferentPixels(later, origin, shot.copy(QRect(origin, reference.size())), positionRect), 10);
    EXPECT_TRUE(Red(later.pixelColor(origin + area->mapTo(dialog.get(), QPoint(10 + kSide / 2, 10 + kSide / 2)))));
    EXPECT_TRUE(parlando->StillRunsAfter(0)) << parlando->ErrorOutput();
}

// Where the window's background shows in `weston`, once two screenshots
// agree (the window placed and drawn); an empty box after 20 s.
QRect SettledWindow(WestonSession& weston)
{
    QRect last;
    QRect settled;
    WaitFor(
        [&] {
            const QRect box = AreaOf(weston.Screenshot(), Brush).box;
            if (!box.isEmpty() && box == last)
                settled = box;
            last = box;
            return !settled.isEmpty();
        },
        kWaitMs);
    return settled;
}

// A press on a free spot of the window and a drag move it: the window asks
// the compositor to move it (startSystemMove). A headless Weston has no
// input devices, so this one draws into a window on the test's X display,
// whose pointer xdotool drives.
TEST_F(WaylandWindow, APressOnAFreeSpotDragsTheWindow)
{
    const QString display = qEnvironmentVariable("PARLANDO_TEST_DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "no X display for Weston's pointer (PARLANDO_TEST_DISPLAY)";
    WestonSession weston(QStringLiteral("x11-backend.so"), display);
    ASSERT_TRUE(weston.Ready()) << weston.Log().toStdString();
    QProcessEnvironment env = weston.Session(QProcessEnvironment::systemEnvironment());
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    ChildProgram parlando(QStringLiteral(PARLANDO_PATH), {}, dir.path(), env);

    const QRect before = SettledWindow(weston);
    ASSERT_FALSE(before.isEmpty()) << parlando.ErrorOutput().substr(0, 2000);
    const QPoint freeSpot(8, 8);
    ASSERT_EQ(dialog->childAt(freeSpot), nullptr);
    // Weston's output lies at the top left corner of the X screen, pixel for pixel.
    const QPoint press = before.topLeft() + freeSpot;
    // Towards the middle, where Weston placed it at random: it stays whole on the screen.
    const QPoint by(before.center().x() > 600 ? -300 : 300, before.center().y() > 480 ? -120 : 120);
    // Weston's X11 backend takes the pointer's place from its entering the
    // window, then follows its motions: it enters from outside first.
    QStringList steps{QStringLiteral("mousemove"), QStringLiteral("1270"), QStringLiteral("1015"),
                      QStringLiteral("sleep"), QStringLiteral("0.3"),
                      QStringLiteral("mousemove"), QString::number(press.x()), QString::number(press.y()),
                      QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mousedown"), QStringLiteral("1"),
                      QStringLiteral("sleep"), QStringLiteral("0.3")};
    for (int i = 1; i <= 10; ++i)
        steps << QStringLiteral("mousemove") << QString::number(press.x() + by.x() * i / 10)
              << QString::number(press.y() + by.y() * i / 10) << QStringLiteral("sleep") << QStringLiteral("0.05");
    steps << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1");
    QProcessEnvironment x = QProcessEnvironment::systemEnvironment();
    x.insert(QStringLiteral("DISPLAY"), display);
    ChildProgram xdotool(QStringLiteral("xdotool"), steps, dir.path(), x);
    ASSERT_EQ(xdotool.Finish(15000).exitCode, 0);

    EXPECT_TRUE(WaitFor([&] { return AreaOf(weston.Screenshot(), Brush).box == before.translated(by); }, 5000))
        << "from " << before.x() << "," << before.y() << " to " << AreaOf(weston.Screenshot(), Brush).box.x()
        << "," << AreaOf(weston.Screenshot(), Brush).box.y();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("xdg_toplevel@\\d+\\.move\\(wl_seat@"))
                    .match(QString::fromStdString(parlando.ErrorOutput()))
                    .hasMatch())
        << "the compositor moved it on the window's request";
    EXPECT_TRUE(parlando.StillRunsAfter(0));
}

}  // namespace
