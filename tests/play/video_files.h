#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

// Short video files made at test time by ffmpeg's test sources, in a folder
// of their own that goes with the object. Each one is made once, on demand.
// A 3-second clip has a 320 x 240 picture at 25 frames per second and a
// 1000 Hz sine as its sound.
class VideoFiles {
public:
    VideoFiles();

    // Solid red, MPEG-4 Part 2 video and PCM sound in AVI.
    std::string RedAvi();
    // Solid blue, MPEG-1 video and MPEG audio layer II in an MPEG program stream.
    std::string BlueMpg();
    // RedAvi under a name with Hangul, a space and a '#', which a URL
    // would take for the start of a fragment.
    std::string RedAviWithHangulName();
    // ffmpeg's testsrc pattern, 6 seconds, WMV 8 video and WMA 2 sound in ASF.
    std::string TestsrcWmv();
    // 8 seconds, black and silent until 5 s, white with the sine from then
    // on (MPEG-4 Part 2 with a key frame each second, PCM sound, in AVI): the
    // picture and the sound mark the same moment.
    std::string FlashAt5sAvi();
    // The sine alone as an MPEG program stream.
    std::string AudioOnlyMpg();
    // RedAvi with the sound's format tag (or the picture's codec) replaced
    // by one that no decoder knows: the rest of the file is intact.
    std::string RedAviWithoutAudioDecoder();
    std::string RedAviWithoutVideoDecoder();
    // The first 2000 bytes of RedAvi: its headers, cut short.
    std::string TruncatedAvi();
    std::string EmptyAvi();
    std::string MissingAvi();
    // A named pipe with a video's name, which nobody writes.
    std::string FifoAvi();

    // `name` made of the lavfi source `picture` (null: sound only) in
    // `videoCodec` and the sine in `audioCodec`, `seconds` long, in the
    // container that the name's ending chooses; empty on failure.
    std::string Generate(const char* name, const char* picture, const char* videoCodec, const char* audioCodec,
                         double seconds);

    // Where `name` goes in the folder.
    std::string PathOf(const char* name) const;

    // The frame at `seconds` of `video` scaled to `width` x `height`, as a
    // PNG file made by ffmpeg; empty on failure.
    std::string ReferenceFrame(const std::string& video, double seconds, int width, int height);

private:
    std::string Patched(const char* name, const char* streamType, int formatOffset, const QByteArray& bytes,
                        bool handlerToo);

    QTemporaryDir m_Dir;
};

// Runs ffmpeg with `arguments` (no shell); true when it succeeded.
bool RunFfmpeg(const QStringList& arguments);
