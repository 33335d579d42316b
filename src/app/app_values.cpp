/*
 * Holds the process-wide window values at their start-up defaults; RestoreDefaultValues writes the
 * same defaults back, so both lists must change together.
 */
#include "app/app_values.h"

std::string RecordPath = "kestrune_record.wav";
RecordFormatValues RecordFormat;
float EncodeQuality = 3.5f;
int AutoStopEnabled = 0;
int PlayerPanelShown = 0;
int AutoStopLimit = 300;
float PercentSeen = 0.0f;
int OggListed = 0;

void RestoreDefaultValues()
{
    RecordPath = "kestrune_record.wav";
    RecordFormat = RecordFormatValues{};
    EncodeQuality = 3.5f;
    AutoStopEnabled = 0;
    PlayerPanelShown = 0;
    AutoStopLimit = 300;
    PercentSeen = 0.0f;
    OggListed = 0;
}
