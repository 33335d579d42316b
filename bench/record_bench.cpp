// Records from the sound server's default input for a while and reports how
// many frames arrived against the wall time, the breaks in the test tone,
// and what the recording cost in processor time. Run on demand, against the
// test sound server (scripts/sound-server.sh) or a real microphone:
//
//   record_bench [seconds] [channels bits rate]     (default: 60, 2 16 44100)
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include "record/backends/qt_capture_port.h"
#include "record/temp_folder.h"
#include "support/tone_analysis.h"
#include "support/wav_file.h"

namespace {

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    RecordFormatValues values;
    if (argc > 4)
        values = RecordFormatValues{std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])};
    const WaveFormat format = MakeWaveFormat(values);

    TempFolder folder("record_bench");
    const std::string path = folder.File("bench.wav");
    QtCapturePort port;
    CaptureDeviceId id = 0;
    if (port.Open(path, id) != CaptureError::None) {
        std::fprintf(stderr, "record_bench: no input device (start scripts/sound-server.sh?)\n");
        return 1;
    }
    port.SetFormat(id, format);

    using Clock = std::chrono::steady_clock;
    const double cpuBefore = CpuSeconds();
    const auto startCall = Clock::now();
    port.Record(id);
    const auto started = Clock::now();
    Clock::time_point stopped;
    // The window's thread stays in its event loop, as in the program.
    QTimer::singleShot(static_cast<int>(seconds * 1000), &app, [&] {
        stopped = Clock::now();
        port.Save(id, path);
        app.quit();
    });
    app.exec();
    const double cpu = CpuSeconds() - cpuBefore;
    port.Close(id);

    WavFile wav;
    std::string why;
    if (!ReadWavFile(path, wav, why)) {
        std::fprintf(stderr, "record_bench: %s\n", why.c_str());
        return 1;
    }
    const double wall = std::chrono::duration<double>(stopped - started).count();
    const double startWait = std::chrono::duration<double>(started - startCall).count();
    const std::size_t frames = wav.dataBytes / static_cast<std::uint32_t>(format.blockAlign);
    const double recorded = static_cast<double>(frames) / format.samplesPerSec;
    const std::vector<double> x = FirstChannel(wav);
    const auto breaks = ToneBreaks(x, format.samplesPerSec, 440.0, 0.1);

    std::printf("format            %d ch, %d bit, %d Hz\n", format.channels, format.bitsPerSample,
                format.samplesPerSec);
    std::printf("recording time    %.3f s (Record took %.0f ms to see sound)\n", wall, startWait * 1000);
    std::printf("frames recorded   %zu = %.3f s (%+.1f ms, ratio %.5f)\n", frames, recorded,
                (recorded - wall) * 1000, recorded / wall);
    std::printf("tone              %.2f Hz, %zu breaks (0 expected with the test tone)\n",
                ToneFrequency(x, format.samplesPerSec), breaks.size());
    std::printf("processor time    %.3f s = %.2f %% of one core\n", cpu, 100.0 * cpu / wall);
    return 0;
}
