#pragma once

#include <atomic>

// Completion of the running conversion, 0 to 100. Written by the encode
// worker's progress report, read (and set to 100) by the window's status
// timer, reset to 0 by a recording start. Relaxed loads and stores suffice:
// it is one value, read and written whole.
extern std::atomic<float> EncodePercent;
