/*
 * Replaces two libvorbis set-up functions within the test executable. While its knob is set, each
 * one returns an error without reaching the library. Otherwise each passes the call to the next
 * definition that dlsym with RTLD_NEXT finds, which is the library's own.
 */
#include "vorbis_refusal.h"

#include <dlfcn.h>

#include <vorbis/vorbisenc.h>

namespace vorbis_refusal {
std::atomic<bool> setupInit{false};
std::atomic<bool> analysisInit{false};
}  // namespace vorbis_refusal

namespace {

template <typename Fn>
Fn Real(const char* name)
{
    // RTLD_NEXT skips this executable's own definition, so the lookup finds the library function
    // rather than the wrapper that calls it.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int vorbis_encode_setup_init(vorbis_info* vi)
{
    if (vorbis_refusal::setupInit)
        return OV_EINVAL;
    // The function-local static does the lookup once, on the first call that is not refused, and
    // reuses the pointer after that.
    static const auto real = Real<int (*)(vorbis_info*)>("vorbis_encode_setup_init");
    return real(vi);
}

extern "C" int vorbis_analysis_init(vorbis_dsp_state* v, vorbis_info* vi)
{
    if (vorbis_refusal::analysisInit)
        return 1;
    static const auto real = Real<int (*)(vorbis_dsp_state*, vorbis_info*)>("vorbis_analysis_init");
    return real(v, vi);
}
