#include "play/media_type.h"

#include <cstring>

namespace {

const std::initializer_list<const char*> kOggEndings = {"ogg", "OGG"};
const std::initializer_list<const char*> kDeviceEndings = {"wav", "WAV", "mp3", "MP3"};

MediaType Classify(const std::string& path, std::initializer_list<const char*> videoEndings)
{
    if (EndsWithAnyOf(path, videoEndings))
        return MediaType::Video;
    if (EndsWithAnyOf(path, kOggEndings))
        return MediaType::Ogg;
    if (EndsWithAnyOf(path, kDeviceEndings))
        return MediaType::MediaDeviceAudio;
    return MediaType::Other;
}

}  // namespace

bool EndsWithAnyOf(const std::string& path, std::initializer_list<const char*> endings)
{
    for (const char* ending : endings) {
        const std::size_t n = std::strlen(ending);
        if (path.size() >= n && path.compare(path.size() - n, n, ending) == 0)
            return true;
    }
    return false;
}

MediaType PlayCommandType(const std::string& path)
{
    return Classify(path, {"wmv", "WMV", "mpg", "MPG", "avi", "AVI", "asf", "ASF", "mpeg", "MPEG"});
}

MediaType ActivationType(const std::string& path)
{
    return Classify(path, {"wmv", "WMV", "mpg", "MPG"});
}
