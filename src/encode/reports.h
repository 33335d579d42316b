#pragma once

#include <atomic>

// The encoder's four report callbacks: lines on the console stream, and the
// completion percentage in EncodePercent.

void ReportStart(const char* inputName, const char* outputName, float quality);
// Progress with a time estimate, for a known total; sets EncodePercent.
void ReportProgressWithEstimate(const char* outputName, long totalFrames, long framesDone,
                                double elapsed);
// Progress for an unknown total (0): time so far only.
void ReportProgress(const char* outputName, long totalFrames, long framesDone, double elapsed);
void ReportFinish(const char* outputName, double elapsed, long rate, long framesDone,
                  long bytesWritten);
void ReportError(const char* message);

// The spinner position of each progress variant. Starts at 0 with the
// process and is never reset, so the spinner carries on across jobs. Atomic
// because jobs over different files may run side by side.
struct ProgressCounters {
    std::atomic<int> withEstimate{0};
    std::atomic<int> withoutEstimate{0};
};
extern ProgressCounters SpinnerCounters;
