// Pictures of the window, narrow and with the player half, saved into the
// build folder for a look; the pixels that the colour table fixes are checked.
#include <QListWidget>
#include <QPushButton>

#include "dialog_fixture.h"

namespace {

using Screenshot = DialogTest;

TEST_F(Screenshot, NarrowAndWideWindow)
{
    Show();
    const QImage narrow = dialog->grab().toImage();
    EXPECT_EQ(narrow.size(), QSize(382, 503));
    EXPECT_TRUE(narrow.save(QStringLiteral(PARLANDO_SCREENSHOT_DIR "/window_narrow.png")));

    dialog->Item<QPushButton>(1051)->click();
    QApplication::processEvents();
    dialog->m_Playlist->addItem(QStringLiteral("kestrune_record.ogg"));
    const QImage wide = dialog->grab().toImage();
    EXPECT_EQ(wide.size(), QSize(844, 503));
    EXPECT_TRUE(wide.save(QStringLiteral(PARLANDO_SCREENSHOT_DIR "/window_wide.png")));

    const QColor brush(169, 171, 248);
    EXPECT_EQ(wide.pixelColor(3, 3), brush);
    EXPECT_EQ(wide.pixelColor(840, 3), brush);
    // The video area's black frame: its left edge at 221 dialog units.
    const QRect video = dialog->Control(1056)->geometry();
    EXPECT_EQ(wide.pixelColor(video.left(), video.center().y()), QColor(Qt::black));
    // A colour button's white face and its outer ring.
    const QRect open = dialog->Control(1041)->geometry();
    EXPECT_EQ(wide.pixelColor(open.left() + 3, open.center().y()), QColor(Qt::white));
    EXPECT_EQ(wide.pixelColor(open.left() + open.width() / 2, open.bottom()), QColor(127, 127, 127));
}

}  // namespace
