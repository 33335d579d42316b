#pragma once

#include "encode/encoder_settings.h"

// Encodes the whole input of `settings` into one Ogg Vorbis stream on its
// output, calling its reports on the way. Returns 0 when the stream was
// completed, 1 on failure. Never closes the output nor frees the reader.
int EncodeStream(EncoderSettings* settings);
