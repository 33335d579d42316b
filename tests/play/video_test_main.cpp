// main() of play_video_test. Video frames are drawn only on a real X display:
// PARLANDO_TEST_DISPLAY names one (scripts/test.sh starts a private Xvfb),
// and the tests that look at frames skip without it. The rest run on the
// offscreen platform, so a plain ctest works anywhere.
#include <QApplication>
#include <gtest/gtest.h>

#include "app/composition_root.h"

int main(int argc, char** argv)
{
    const QByteArray display = qgetenv("PARLANDO_TEST_DISPLAY");
    if (display.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    PrepareEnvironment();  // the media backend the program uses
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
