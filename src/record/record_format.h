#pragma once

// The recording format chosen with the window's format check boxes; takes
// effect at the next recording start.
struct RecordFormatValues {
    int channels = 2;          // 1 or 2
    int bitsPerSample = 16;    // 8 or 16
    int samplesPerSec = 44100; // 44100, 22050 or 11025
};
