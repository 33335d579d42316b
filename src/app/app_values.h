#pragma once

#include <string>

#include "record/record_format.h"

// Values the window shares with the recorder, the encode job and the status
// timer: one of each for the whole process, used on the window's thread
// (the encode job takes copies). EncodePercent, the one value a worker
// writes, is in common/encode_percent.h; the ID of the recording device in
// use is the recorder's own (Recorder::RecordDeviceId).

// The recording file, in the local 8-bit encoding of file names; a relative
// name resolves against the current directory.
extern std::string RecordPath;
extern RecordFormatValues RecordFormat;
// Quality on the 0 to 10 scale; any number the quality text gives.
extern float EncodeQuality;
extern int AutoStopEnabled;   // 0 or 1
extern int PlayerPanelShown;  // 0 or 1

// The status timer's own values.
// Automatic-stop limit in seconds, read from edits 1062 and 1063 each tick.
extern int AutoStopLimit;
// EncodePercent as the previous tick left it: a value that has not moved
// for a whole tick means the conversion has ended.
extern float PercentSeen;
// The current conversion's Ogg file is in the playlist (0 or 1).
extern int OggListed;

// Puts every value back to its start-up default (tests run many windows in
// one process).
void RestoreDefaultValues();
