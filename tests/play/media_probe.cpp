// The media device in a process of its own, for the tests that start it
// without a sound server or take the server away under it:
//
//   media_probe <path> <milliseconds>
//
// Opens the file, plays it for the given time, printing "message: <text>"
// for each message box, then closes it and prints "length <ms> position
// <ms>" (as they were before the close) before it ends normally.
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "common/prompt.h"
#include "play/backends/ffmpeg_media_device.h"
#include "play/backends/pulse_output.h"

namespace {

// Nobody answers: the box is told and gone.
class PrintingPrompt final : public Prompt {
public:
    void ShowMessage(const std::string& text) override
    {
        std::printf("message: %s\n", text.c_str());
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: media_probe <path> <milliseconds>\n");
        return 2;
    }
    PulseOutput output;
    PrintingPrompt prompt;
    FfmpegMediaDevice device(output, &prompt);
    device.Open(argv[1]);
    device.Play();
    QTimer::singleShot(std::atoi(argv[2]), &app, [&] {
        const unsigned length = device.LengthMs();
        const unsigned position = device.PositionMs();
        device.Close();
        std::printf("length %u position %u\n", length, position);
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}
