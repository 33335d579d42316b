#pragma once

#include <ctime>
#include <string>

// Where a recording for `recordPath` lives until it is saved: in the same
// folder (so that saving is a rename), named after the file it is meant
// for and the time it began, e.g. "kestrune_record.녹음중-20240501-142530.wav".
// The name says what the file is when a crash leaves it behind, and stays a
// playable ".wav". `attempt` > 0 adds "-<attempt>" for a name already taken.
// The Korean words are written in `codeset`, the code page of file names, as
// the rest of the path is.
std::string TemporaryRecordingPath(const std::string& recordPath, const std::tm& began, int attempt,
                                   const std::string& codeset = "UTF-8");
