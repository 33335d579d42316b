#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record/wave_format.h"

// A recording left behind in its temporary file by a crash, a kill or a
// power loss (see TemporaryRecordingPath).
struct KeptRecording {
    std::string path;
    WaveFormat format;
    std::uint64_t dataBytes = 0; // the whole frames on disk: what a recovery gives back
};

// The kept recordings in the folder of `recordPath`, sorted by path: files
// named as TemporaryRecordingPath names them (its words in `codeset`) whose
// header is one the recorder writes (canonical 44 bytes, PCM or float, sizes
// in whole frames that the file holds) with at least one whole frame. A
// file that a recording in progress holds (its lock) is left out, as is
// anything else: other programs' files are never touched.
std::vector<KeptRecording> FindKeptRecordings(const std::string& recordPath, const std::string& codeset);

// Gives a kept recording back: the file is cut to its whole frames, its
// header made to cover them all (the last rewrite may be seconds behind),
// synced, and renamed to a free name beside it that says it was recovered,
// "<name>.복구됨-<date>-<time>.wav" (words in `codeset`). Returns 0 with
// `recoveredPath`, or an errno value with the file as it was: EBUSY when a
// recording holds it, EINVAL when it is not a kept recording (any more),
// EACCES or EROFS when its folder cannot take the new name.
int RecoverRecording(const std::string& path, const std::string& codeset, std::string& recoveredPath);

// The name a recovered recording gets in place of the temporary one;
// `attempt` > 0 adds "-<attempt>" for a name already taken. Empty when
// `path` is not named like a temporary recording.
std::string RecoveredPath(const std::string& path, const std::string& codeset, int attempt);
