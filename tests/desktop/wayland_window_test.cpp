// The real program in a Wayland session of the test's own: Weston drawing
// in software (no EGL), Qt on its Wayland plugin. What the user would see
// is read back from the compositor with weston-screenshooter.
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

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

// The rows and columns of `shot` with more than 200 pixels of a colour (a
// picture, not the red dot of the logo), and the pixels of that colour
// inside them.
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
    WestonSession weston;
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

}  // namespace
