#pragma once

#include <cstdint>
#include <string>

#include "record/record_format.h"

// Values the window shares with the recorder, the encode job and the status
// timer: one of each for the whole process, used on the window's thread
// (the encode job takes copies). EncodePercent, the one value a worker
// writes, is in encode/encode_percent.h.

// The recording file, in the local 8-bit encoding of file names; a relative
// name resolves against the current directory.
extern std::string RecordPath;
extern RecordFormatValues RecordFormat;
// Quality on the 0 to 10 scale; any number the quality text gives.
extern float EncodeQuality;
// Device of the recording in progress, 0 when none.
extern std::uint16_t RecordDeviceId;
extern int AutoStopEnabled;   // 0 or 1
extern int PlayerPanelShown;  // 0 or 1

// Puts every value back to its start-up default (tests run many windows in
// one process).
void RestoreDefaultValues();
