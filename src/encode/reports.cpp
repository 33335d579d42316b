#include "encode/reports.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/encode_percent.h"
#include "common/terminal_columns.h"
#include "encode/console.h"

ProgressCounters SpinnerCounters;

namespace {

char NextSpinner(std::atomic<int>& counter)
{
    static constexpr char spinner[] = "|/-\\";
    return spinner[counter.fetch_add(1, std::memory_order_relaxed) % 4];
}

// A progress line goes back to the start of its row and is redrawn there: on
// a terminal it must stay within one row, or each redraw leaves a piece of
// the wrapped line behind.
void WriteProgressLine(std::FILE* console, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteProgressLine(std::FILE* console, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line = text;
    winsize size{};
    // Standard error may be a stream of the program's own over descriptor 2
    // (converted to the locale's code page), which has no descriptor.
    const int fd = console == stderr ? STDERR_FILENO : fileno(console);
    // One column spare: a row filled to its last column wraps on some terminals.
    if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        line = FitColumns(line, size.ws_col - 1);
    std::fputs(line.c_str(), console);
}

// Minutes and seconds of `seconds` for "%d분 %04.1f초", rounded to a tenth
// first: 59.96 s is 1분 00.0초, never 0분 60.0초.
void MinutesAndSeconds(double seconds, int& minutes, double& rest)
{
    const double tenths = std::round(seconds * 10);
    minutes = static_cast<int>(tenths / 600);
    rest = (tenths - minutes * 600.0) / 10;
}

}  // namespace

void ReportStart(const char* inputName, const char* outputName, float quality)
{
    std::FILE* console = ConsoleStream();
    std::fprintf(console, "Encoding %s%s%s to \n         %s%s%s \nat quality level %2.2f using constrained VBR ",
                 "\"", inputName, "\"", "\"", outputName, "\"", static_cast<double>(quality) * 10);
    std::fprintf(console, "(no min or max)");
    std::fprintf(console, "\n");
}

void ReportProgressWithEstimate(const char*, long totalFrames, long framesDone, double elapsed)
{
    std::FILE* console = ConsoleStream();
    std::fprintf(console, "\r");
    const char spin = NextSpinner(SpinnerCounters.withEstimate);
    const double percent = static_cast<double>(framesDone) * 100.0 / static_cast<double>(totalFrames);
    const double remaining =
        elapsed / (static_cast<double>(framesDone) / static_cast<double>(totalFrames)) - elapsed;
    const long remainingSeconds = static_cast<long>(remaining);
    const long minutes = remainingSeconds / 60;
    const long seconds = static_cast<long>(remaining - static_cast<double>(minutes * 60));
    WriteProgressLine(console, "\t[%5.1f%%] [%2d분%.2d초 남았습니다.] %c", percent, static_cast<int>(minutes),
                      static_cast<int>(seconds), spin);
    EncodePercent.store(static_cast<float>(percent), std::memory_order_relaxed);
}

void ReportProgress(const char*, long, long, double elapsed)
{
    std::FILE* console = ConsoleStream();
    std::fprintf(console, "\r");
    const char spin = NextSpinner(SpinnerCounters.withoutEstimate);
    const int minutes = static_cast<int>(elapsed) / 60;
    const int seconds = static_cast<int>(elapsed - minutes * 60);
    WriteProgressLine(console, "  인코딩 실행 중 [%2d분%.2d초 so far] %c", minutes, seconds, spin);
}

void ReportFinish(const char* outputName, double elapsed, long rate, long framesDone,
                  long bytesWritten)
{
    std::FILE* console = ConsoleStream();
    std::fprintf(console, "\n\n %s의 인코딩이 끝났습니다.\n", outputName);

    // Both times to the tenth: a short file takes a fraction of a second.
    const double audioSeconds = static_cast<double>(framesDone) / static_cast<double>(rate);
    int minutes = 0;
    double seconds = 0;
    MinutesAndSeconds(audioSeconds, minutes, seconds);
    std::fprintf(console, "\n\t 파일 길이:  %d분 %04.1f초\n", minutes, seconds);
    MinutesAndSeconds(elapsed, minutes, seconds);
    std::fprintf(console, "\t 걸린 시간: %d분 %04.1f초\n", minutes, seconds);

    std::fprintf(console, "\t 속도:         %.4f\n", audioSeconds / elapsed);
    // No audio, no rate: 0, never the "inf" or "nan" of a division by 0.
    const double bitrate = audioSeconds > 0 ? static_cast<double>(bytesWritten) / audioSeconds * 0.008 : 0.0;
    std::fprintf(console, "\t AVR(평균 비트레이트): %.1f kb/s\n\n", bitrate);
}

void ReportError(const char* message)
{
    std::fprintf(ConsoleStream(), "\n%s\n", message);
}
