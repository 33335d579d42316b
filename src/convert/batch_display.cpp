/*
 * Builds the text the batch converter writes to standard error for its jobs: a summary for each
 * finished, failed or skipped file, a one-row live line for each running file, and the terminal
 * escape sequences that redraw those live rows in place. Every figure comes from a JobFigures:
 * audio seconds are frames divided by rate, and speed and bitrate are derived from those seconds.
 * LiveBlock remembers how many live rows it drew last, so that the next Redraw can move back up
 * over exactly those rows.
 */
#include "convert/batch_display.h"

#include <cmath>
#include <cstdio>

#include "common/terminal_columns.h"

namespace {

// Each format here takes at most three doubles; arguments past the format's conversions go unused.
// snprintf cuts anything longer than 127 bytes.
std::string Format(const char* format, double a, double b = 0, double c = 0)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

double AudioSeconds(const JobFigures& f)
{
    // A rate of 0 (not yet known) gives 0 seconds instead of a division by zero.
    return f.rate > 0 ? static_cast<double>(f.framesDone) / static_cast<double>(f.rate) : 0.0;
}

// Audio seconds per second of the wall clock.
std::string Speed(const JobFigures& f)
{
    return f.wallSeconds > 0 ? Format("%.1f배속", AudioSeconds(f) / f.wallSeconds) : std::string("-");
}

// Rounded to a tenth first: 59.96 s is 1분 00.0초, never 0분 60.0초.
std::string Duration(double seconds)
{
    const double tenths = std::round(seconds * 10);
    // Example: 125.34 s gives 1253 tenths, so 2 minutes with 53 tenths left; %04.1f then pads 5.3
    // to "05.3".
    const int minutes = static_cast<int>(tenths / 600);
    return std::to_string(minutes) + Format("분 %04.1f초", (tenths - minutes * 600.0) / 10);
}

}  // namespace

std::string FinishedLine(const std::string& input, const std::string& output, const JobFigures& f)
{
    const double audio = AudioSeconds(f);
    // Bytes per second times 8 / 1000 is kilobits per second: 1,000,000 bytes over 100 s of audio
    // is 80.0 kb/s.
    const double bitrate = audio > 0 ? static_cast<double>(f.bytesWritten) / audio * 0.008 : 0.0;
    return "완료  " + input + " -> " + output + "  (길이 " + Duration(audio) + ", 걸린 시간 " +
           Format("%.1f초, ", f.wallSeconds) + Speed(f) + Format(", 평균 %.1f kb/s)\n", bitrate);
}

std::string FailedLines(const std::string& input, const std::string& said)
{
    return "실패  " + input + "\n" + IndentedLines(said);
}

std::string IndentedLines(const std::string& said)
{
    std::string text;
    std::size_t start = 0;
    while (start < said.size()) {
        std::size_t end = said.find('\n', start);
        if (end == std::string::npos)
            end = said.size();
        const std::string line = said.substr(start, end - start);
        // Lines of only spaces, tabs or CR are dropped; a last line without a newline still gets
        // one.
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            text += "      " + line + "\n";
        // A trailing newline moves start to size(), so it produces no empty line.
        start = end + 1;
    }
    return text;
}

std::string SkippedLine(const std::string& input, const std::string& output)
{
    return "건너뜀  " + input + "  (\"" + output + "\" 파일이 이미 있습니다)\n";
}

std::string LiveLine(const std::string& input, const JobFigures& f, int columns)
{
    std::string status;
    if (f.totalFrames > 0)
        status = Format("  [%5.1f%%]  ", static_cast<double>(f.framesDone) * 100.0 / static_cast<double>(f.totalFrames));
    else
        status = "  [" + Duration(AudioSeconds(f)) + "]  ";
    return FitColumns(status + Speed(f) + "  " + input, columns);
}

std::string LiveBlock::Redraw(const std::vector<std::string>& finished, const std::vector<std::string>& live)
{
    std::string out = "\r";
    // "\r" goes to column 0 and ESC[nA moves up n rows, back to the first live row of the last
    // redraw.
    if (m_Drawn > 0)
        out += "\033[" + std::to_string(m_Drawn) + "A";
    // Every row written is cleared first: a live line drawn there before may be longer.
    for (const std::string& lines : finished) {
        std::size_t start = 0;
        // Each finished text is split at its newlines, so that every row it takes gets its own
        // ESC[K.
        for (std::size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
            out += "\033[K" + lines.substr(start, end + 1 - start);
    }
    for (const std::string& line : live)
        out += "\033[K" + line + "\n";
    // Erases everything below, including old live rows left over when fewer jobs are running now.
    out += "\033[J";
    // Summaries are never revisited; only the live rows are counted for the next move up.
    m_Drawn = live.size();
    return out;
}

std::string LiveBlock::Clear()
{
    // Moves up over the live rows, erases them and sets the count to 0, so a later write starts
    // where the block began.
    return Redraw({}, {});
}
