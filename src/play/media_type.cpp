#include "play/media_type.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstddef>
#include <memory>

namespace {

const std::vector<std::string> kVideoEndings = {"mp4", "m4v", "mkv", "webm", "mov", "ogv",
                                                "mpg", "mpeg", "avi", "wmv", "asf"};
const std::vector<std::string> kSoundEndings = {"ogg", "oga", "flac", "opus", "m4a", "aac",
                                                "wma", "wav", "mp3", "aiff", "aif"};

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWith(const std::string& path, const std::string& ending)
{
    const std::size_t n = ending.size();
    if (path.size() < n)
        return false;
    return std::equal(ending.begin(), ending.end(), path.end() - static_cast<std::ptrdiff_t>(n),
                      [](char a, char b) { return Lower(a) == Lower(b); });
}

// Whether the bytes at `at` are those of `text` (its zero bytes included).
template <std::size_t N>
bool Has(const unsigned char* bytes, std::size_t held, std::size_t at, const char (&text)[N])
{
    return at + N - 1 <= held && std::memcmp(bytes + at, text, N - 1) == 0;
}

// What the first packet of an Ogg file names; `held` bytes from byte 0.
MediaType OggContent(const unsigned char* bytes, std::size_t held, MediaType byEnding)
{
    if (held < 27)
        return MediaType::MediaDeviceAudio;
    const std::size_t packet = 27 + bytes[26];
    if (Has(bytes, held, packet, "\x01vorbis"))
        return MediaType::Ogg;
    if (Has(bytes, held, packet, "\x80theora") || Has(bytes, held, packet, "fishead"))
        return MediaType::Video;
    // Opus, FLAC, Speex and what else the media device may know.
    return byEnding == MediaType::Video ? MediaType::Video : MediaType::MediaDeviceAudio;
}

}  // namespace

bool EndsWithOneOf(const std::string& path, const std::vector<std::string>& endings)
{
    return std::any_of(endings.begin(), endings.end(), [&](const std::string& e) { return EndsWith(path, e); });
}

const std::vector<std::string>& PlaylistEndings()
{
    static const std::vector<std::string> all = [] {
        std::vector<std::string> endings = kVideoEndings;
        endings.insert(endings.end(), kSoundEndings.begin(), kSoundEndings.end());
        return endings;
    }();
    return all;
}

MediaType TypeByEnding(const std::string& path)
{
    if (EndsWith(path, "ogg"))
        return MediaType::Ogg;
    if (EndsWithOneOf(path, kVideoEndings))
        return MediaType::Video;
    if (EndsWithOneOf(path, kSoundEndings))
        return MediaType::MediaDeviceAudio;
    return MediaType::Other;
}

MediaType ProbeMediaType(const std::string& path)
{
    const MediaType byEnding = TypeByEnding(path);
    // Only a regular file: opening a named pipe would wait for a writer.
    struct stat entry {};
    if (stat(path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode))
        return byEnding;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return byEnding;
    // An Ogg page header (27 bytes), its segment table (255 at most) and
    // the start of the first packet.
    unsigned char bytes[27 + 255 + 16];
    const std::size_t held = std::fread(bytes, 1, sizeof bytes, file.get());
    const bool soundByEnding = byEnding == MediaType::MediaDeviceAudio;

    if (Has(bytes, held, 0, "OggS"))
        return OggContent(bytes, held, byEnding);
    if (Has(bytes, held, 0, "RIFF") && Has(bytes, held, 8, "WAVE"))
        return MediaType::MediaDeviceAudio;
    if (Has(bytes, held, 0, "RIFF") && Has(bytes, held, 8, "AVI "))
        return MediaType::Video;
    if (Has(bytes, held, 0, "FORM") && (Has(bytes, held, 8, "AIFF") || Has(bytes, held, 8, "AIFC")))
        return MediaType::MediaDeviceAudio;
    if (Has(bytes, held, 0, "fLaC") || Has(bytes, held, 0, "ID3"))
        return MediaType::MediaDeviceAudio;
    // MPEG audio or ADTS AAC: a frame sync at byte 0.
    if (held >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0)
        return MediaType::MediaDeviceAudio;
    // MPEG program or video stream; Matroska and WebM (a sound-only one plays
    // in the video graph as well).
    if (Has(bytes, held, 0, "\x00\x00\x01\xBA") || Has(bytes, held, 0, "\x00\x00\x01\xB3") ||
        Has(bytes, held, 0, "\x1A\x45\xDF\xA3"))
        return MediaType::Video;
    // MP4 and ASF hold sound or video: a sound brand or the ending tells.
    if (Has(bytes, held, 4, "ftyp")) {
        if (Has(bytes, held, 8, "M4A ") || Has(bytes, held, 8, "M4B "))
            return MediaType::MediaDeviceAudio;
        return soundByEnding ? MediaType::MediaDeviceAudio : MediaType::Video;
    }
    if (Has(bytes, held, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"))
        return soundByEnding ? MediaType::MediaDeviceAudio : MediaType::Video;
    // Unknown bytes: not for the Ogg decoder, which would retry them forever
    // in silence.
    return byEnding == MediaType::Ogg ? MediaType::MediaDeviceAudio : byEnding;
}
