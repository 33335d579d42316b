#pragma once

#include <cstdio>
#include <string>

#include <memory>

#include "common/prompt.h"
#include "encode/console.h"
#include "encode/encode_outcome.h"

// One conversion as the start command captures it. The four tag texts are
// in the local code page (see LocalCodeset() in common/text_convert.h), as typed into the window;
// they are stored whole, of any length (the window's fields keep their own limit).
struct EncodeJobRequest {
    std::string inputPath;  // RecordPath at the moment of the start command
    float quality = 3.0f;   // EncodeQuality, on the 0 to 10 scale
    std::string title;
    std::string date;
    std::string encodedBy;
    std::string genre;
};

enum class EncodeStartResult { Started, AlreadyRunning };

// Starts the job on a detached worker thread and returns at once. A job
// whose output file is already being written by a running job is refused
// (AlreadyRunning) and nothing starts. `prompt` must outlive the worker: its
// messages are shown from the worker thread.
// `status`, when given, learns how the job ended.
EncodeStartResult StartEncodeJob(EncodeJobRequest request, Prompt& prompt,
                                 std::shared_ptr<EncodeJobStatus> status = nullptr);

// Blocks until no job started by StartEncodeJob is running (tests and
// tools that must not end before their jobs).
void WaitForEncodeJobs();

// Follows one job for a caller that shows progress its own way (the
// converter running several jobs at once). Called on the job's thread.
class EncodeJobObserver : public WarningListener {
public:
    virtual ~EncodeJobObserver() = default;
    // OnWarning: each warning line, which the job goes on after.
    // When the encoder starts, with the input's frame count (0 when unknown) and rate.
    virtual void OnStart(long totalFrames, long rate) = 0;
    // After each progress step of the encoder; totalFrames is 0 when unknown.
    virtual void OnProgress(long totalFrames, long framesDone, long rate) = 0;
    // Once the stream has ended, completed or not; bytesWritten counts the
    // audio pages as the statistics lines do.
    virtual void OnFinish(long rate, long framesDone, long bytesWritten) = 0;
};

// The progress lines of a job without an observer, each redrawn in place
// over the one before.
enum class ProgressLines {
    Running,   // every few packets while the input is read (the window's console)
    ToTheEnd,  // and a last one when the file is done, at 100.0 % (a terminal)
    None       // none at all: standard error is a log, where they would only pile up
};

// Where a job reads and writes and where it reports, beyond the request.
// The defaults are the window's conversion.
struct EncodeJobOptions {
    bool inputFromStdin = false;   // read standard input; the request's inputPath only names it
    std::string outputPath;        // empty: OggPathFor(inputPath)
    bool outputToStdout = false;   // the stream goes to standard output; outputPath only names it
    bool noClobber = false;        // an existing output file is kept and the job skipped
    std::FILE* console = nullptr;  // this job's console stream (null: ConsoleStream())
    // Replaces the opening, start, progress and statistics lines (null: those lines).
    EncodeJobObserver* observer = nullptr;
    ProgressLines progress = ProgressLines::Running;
    EncodeJobStatus* status = nullptr;  // set as the job ends (null: nobody asks)
};

// RunEncodeJob's result when noClobber found the output file already there.
constexpr int EncodeJobSkipped = 2;

// Runs the job's steps on the calling thread. Returns 0 when the encoder
// completed the stream and the Ogg file is in place, 1 on any failure (a
// message has then been shown or written to the console stream; an earlier
// file of the output's name is left as it was and nothing half-written
// remains), EncodeJobSkipped when noClobber kept an existing file.
int RunEncodeJob(const EncodeJobRequest& request, Prompt& prompt, const EncodeJobOptions& options = {});

// The Ogg file written for `inputPath`: its extension (the last '.' of the
// file name, never of a folder name) replaced by ".ogg", or ".ogg" appended.
std::string OggPathFor(const std::string& inputPath);
