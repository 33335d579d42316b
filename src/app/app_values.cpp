#include "app/app_values.h"

std::string RecordPath = "kestrune_record.wav";
RecordFormatValues RecordFormat;
float EncodeQuality = 3.5f;
std::uint16_t RecordDeviceId = 0;
int AutoStopEnabled = 0;
int PlayerPanelShown = 0;

void RestoreDefaultValues()
{
    RecordPath = "kestrune_record.wav";
    RecordFormat = RecordFormatValues{};
    EncodeQuality = 3.5f;
    RecordDeviceId = 0;
    AutoStopEnabled = 0;
    PlayerPanelShown = 0;
}
