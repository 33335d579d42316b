/*
 * The single shared progress value, at 0 before any conversion.
 */
#include "common/encode_percent.h"

std::atomic<float> EncodePercent{0.0f};
