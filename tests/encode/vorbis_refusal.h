#pragma once

#include <atomic>

// Knobs that make two of libvorbis's set-up calls refuse, for the driver's
// failure paths that the real library never takes with the settings the
// program gives it. The test executable's own definitions of the two
// functions take the calls and pass them on to the library while a knob is off.
namespace vorbis_refusal {
extern std::atomic<bool> setupInit;     // vorbis_encode_setup_init returns OV_EINVAL
extern std::atomic<bool> analysisInit;  // vorbis_analysis_init returns 1
}  // namespace vorbis_refusal
