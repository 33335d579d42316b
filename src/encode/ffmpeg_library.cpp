#include "encode/ffmpeg_library.h"

#include <dlfcn.h>

#include <mutex>
#include <type_traits>

namespace {

#define PARLANDO_SONAME(lib, major) "lib" #lib ".so." PARLANDO_STRINGIFY(major)
#define PARLANDO_STRINGIFY(x) PARLANDO_STRINGIFY2(x)
#define PARLANDO_STRINGIFY2(x) #x

enum Library { Util, Resample, Codec, Format, LibraryCount };

// The sonames of the headers' major versions: another major version has
// other structures, so it is never taken instead.
constexpr const char* kSonames[LibraryCount] = {
    PARLANDO_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), PARLANDO_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR),
    PARLANDO_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), PARLANDO_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR)};

struct Loaded {
    FfmpegLibrary functions;
    bool ok = false;
    std::string failedLibrary;
    std::string reason;
};

Loaded Load()
{
    Loaded loaded;
    void* handles[LibraryCount] = {};
    // In the order they need each other, so that a failure names the library itself.
    for (int i = 0; i < LibraryCount; ++i) {
        handles[i] = dlopen(kSonames[i], RTLD_NOW | RTLD_LOCAL);
        if (handles[i] == nullptr) {
            loaded.failedLibrary = kSonames[i];
            loaded.reason = dlerror();
            return loaded;
        }
    }
    auto resolve = [&](Library library, const char* name, auto& pointer) {
        void* symbol = dlsym(handles[library], name);
        if (symbol == nullptr && loaded.failedLibrary.empty()) {
            loaded.failedLibrary = kSonames[library];
            loaded.reason = std::string("no ") + name;
        }
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(symbol);
    };
#define PARLANDO_FFMPEG_RESOLVE(library, name) resolve(library, #name, loaded.functions.name);
    PARLANDO_FFMPEG_FUNCTIONS(PARLANDO_FFMPEG_RESOLVE)
#undef PARLANDO_FFMPEG_RESOLVE
    // The handles stay open: the libraries are used until the process ends.
    loaded.ok = loaded.failedLibrary.empty();
    if (loaded.ok) {
        // Its own lines would run through the converter's progress display;
        // what makes a file unreadable is reported with the file's name.
        loaded.functions.av_log_set_level(AV_LOG_QUIET);
    }
    return loaded;
}

}  // namespace

const FfmpegLibrary* LoadFfmpeg(std::string* failedLibrary, std::string* reason)
{
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = Load(); });
    if (!loaded.ok) {
        *failedLibrary = loaded.failedLibrary;
        *reason = loaded.reason;
        return nullptr;
    }
    return &loaded.functions;
}
