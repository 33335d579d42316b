// A recorder without a window, for tests that need a process of its own:
// one that meets an unreachable sound server, or one that is killed while
// it records.
//
//   record_probe <record path> <seconds> [channels bits rate]
//
// Starts a recording; prints "message: <text>" for each message box,
// "recording: <temporary file>" once it records, and after <seconds> (never
// when negative) stops, saves and prints "saved".
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/prompt.h"
#include "fakes/fake_control_enabler.h"
#include "record/backends/pulse_capture_port.h"
#include "record/recorder.h"

namespace {

class PrintingPrompt final : public Prompt {
public:
    void ShowMessage(const std::string& text) override
    {
        std::printf("message: %s\n", text.c_str());
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 6) {
        std::fprintf(stderr, "usage: record_probe <record path> <seconds> [channels bits rate]\n");
        return 2;
    }
    const std::string recordPath = argv[1];
    const double seconds = std::atof(argv[2]);
    RecordFormatValues format;
    if (argc == 6)
        format = RecordFormatValues{std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])};

    PulseCapturePort capture;
    SystemLocalClock clock;
    FakeControlEnabler controls;
    PrintingPrompt prompt;
    Recorder recorder(capture, clock, controls, prompt, recordPath, format);
    recorder.StartRecording();
    if (recorder.active == 0)
        return 1;
    std::printf("recording: %s\n", capture.TemporaryPath(recorder.RecordDeviceId).c_str());
    std::fflush(stdout);
    if (seconds >= 0)
        QTimer::singleShot(static_cast<int>(seconds * 1000), &app, [&] {
            recorder.StopAndSave();
            std::printf("saved\n");
            std::fflush(stdout);
            app.quit();
        });
    return app.exec();
}
