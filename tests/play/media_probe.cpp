// The media device in a process of its own, for a test that starts it
// without a sound server:
//
//   media_probe <path> <milliseconds>
//
// Opens the file, plays it for the given time and prints
// "length <ms> position <ms>" before it ends normally.
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "play/backends/qt_media_device.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: media_probe <path> <milliseconds>\n");
        return 2;
    }
    QtMediaDevice device;
    device.Open(argv[1]);
    device.Play();
    QTimer::singleShot(std::atoi(argv[2]), &app, [&] {
        std::printf("length %u position %u\n", device.LengthMs(), device.PositionMs());
        device.Close();
        app.quit();
    });
    return app.exec();
}
