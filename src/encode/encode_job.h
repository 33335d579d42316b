#pragma once

#include <string>

#include "common/prompt.h"

// One conversion as the start command captures it. The four tag texts are
// in the local code page (see LocalCodeset() in common/text_convert.h), as typed into the window.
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
EncodeStartResult StartEncodeJob(EncodeJobRequest request, Prompt& prompt);

// Blocks until no job started by StartEncodeJob is running (tests and
// tools that must not end before their jobs).
void WaitForEncodeJobs();

// Runs the job's steps on the calling thread. Returns 0 when the encoder
// completed the stream, 1 on any failure (a message has then been shown or
// written to standard error).
int RunEncodeJob(const EncodeJobRequest& request, Prompt& prompt);

// The Ogg file written for `inputPath`: its extension (the last '.' of the
// file name, never of a folder name) replaced by ".ogg", or ".ogg" appended.
std::string OggPathFor(const std::string& inputPath);
