#pragma once

#include <string>
#include <vector>

#include "common/terminal_columns.h"

// The lines the converter shows for files converted side by side: one
// summary line per finished file, and on a terminal one live line per
// running file, redrawn in place below the summaries.

// How far a job has come; times in seconds of the wall clock.
struct JobFigures {
    long totalFrames = 0;  // 0 when unknown
    long framesDone = 0;
    long rate = 0;
    double wallSeconds = 0;
    long bytesWritten = 0;  // audio pages, as the statistics lines count them
};

std::string FinishedLine(const std::string& input, const std::string& output, const JobFigures& figures);
// The failure line, then what the job said (its messages and console lines), indented.
std::string FailedLines(const std::string& input, const std::string& said);
// Each non-blank line of `said`, indented under a summary line.
std::string IndentedLines(const std::string& said);
std::string SkippedLine(const std::string& input, const std::string& output);
// A running file: percent (or audio time so far), speed against real time
// and the name, cut to fit `columns` so that it takes one terminal row.
std::string LiveLine(const std::string& input, const JobFigures& figures, int columns);

// The live lines on a terminal: each redraw goes back up over the live
// lines drawn before, prints the new summary lines there, then the live
// lines again, and clears what is left below.
class LiveBlock {
public:
    std::string Redraw(const std::vector<std::string>& finished, const std::vector<std::string>& live);
    // Clears the live lines (at the end, or on an interrupt).
    std::string Clear();

private:
    std::size_t m_Drawn = 0;
};
