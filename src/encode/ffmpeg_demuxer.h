#pragma once

#include <cstdio>

// The FFmpeg demuxer that a file's first bytes name, for the kinds most
// files are (FLAC, MP3, ADTS AAC, Ogg, MP4/M4A/MOV, Matroska/WebM, ASF/WMA,
// WAV, AIFF), or null: then FFmpeg's probe chooses. Naming it spares the
// probe, which runs the detector of every demuxer FFmpeg has (some in
// libraries of their own) and so brings megabytes of their pages into the
// process. Reads the seekable `in` from byte 0; its position after is
// unspecified.
const char* DemuxerByContent(std::FILE* in);
