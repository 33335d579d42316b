#pragma once

#include <string>

// The same libvorbisenc/libogg calls as the encoder driver, in a plain loop
// over a 16-bit little-endian PCM file with a 44-byte header: the yardstick
// for what the pipeline adds. Returns 0 on success.
int BareEncode(const std::string& wavPath, const std::string& oggPath, int channels, long rate,
               float quality);
