#pragma once

#include <vector>

#include "convert/convert_options.h"
#include "convert/output_plan.h"

// How the converter shows its jobs.
enum class BatchView {
    Reports,      // one job at a time: each file's full reports, as they come
    ReportsKept,  // several jobs: each file's full reports, one file after another
    LiveLines,    // several jobs on a terminal: live progress and summary lines
    SummaryLines,  // several jobs, no terminal: a summary line per finished file
    FailuresOnly   // -Q: the lines of a failed file, nothing else
};

// The view for `jobs` jobs at once, -v, -Q and whether standard error is a terminal.
BatchView ChooseView(int jobs, bool verbose, bool quiet, bool terminal);

// Converts the planned files, up to `jobs` at once, each on a thread of its
// own through the encode job, showing them as `view` says. A signal that
// ends the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1...) stops all
// jobs: their unfinished outputs are removed and the process ends with 128 +
// the signal's number (130 for Ctrl-C). When standard error can no longer be
// written (SIGPIPE must be ignored), the jobs stop the same way with status 1.
// Returns the exit status: 0 when every file was converted or skipped, 1 when any failed.
int RunBatch(const ConvertOptions& options, const std::vector<PlannedFile>& plan, int jobs, BatchView view);
