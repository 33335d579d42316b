/*
 * Gathers the FFmpeg functions the program calls into one table of pointers, filled at run time
 * rather than linked. PARLANDO_FFMPEG_FUNCTIONS is a list macro that pairs each function with its
 * library. It is expanded twice: here into one typed field per function, and in the loader into
 * one dlsym lookup per function in the library it names. The loader opens the libraries in the
 * order Util, Resample, Codec, Format and records the first library that fails to open or lacks a
 * symbol. LoadFfmpeg keeps one loaded table for the process, so callers fetch it through
 * LoadFfmpeg and call FFmpeg only through its fields.
 */
#pragma once

// FFmpeg's functions that the FFmpeg input row and the media player call,
// taken from the libraries when the first file needs them: a WAV or AIFF job
// never maps them (their pages are most of such a process's memory otherwise).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include <string>

// Each function with the library it comes from, in the order they load.
#define PARLANDO_FFMPEG_FUNCTIONS(F)                                                                            \
    F(Util, av_channel_layout_copy)                                                                            \
    F(Util, av_channel_layout_describe)                                                                        \
    F(Util, av_channel_layout_uninit)                                                                          \
    F(Util, av_dict_get)                                                                                       \
    F(Util, av_free)                                                                                           \
    F(Util, av_freep)                                                                                          \
    F(Util, av_frame_alloc)                                                                                    \
    F(Util, av_frame_free)                                                                                     \
    F(Util, av_frame_unref)                                                                                    \
    F(Util, av_log_set_level)                                                                                  \
    F(Util, av_malloc)                                                                                         \
    F(Util, av_rescale_q)                                                                                      \
    F(Util, av_strerror)                                                                                       \
    F(Resample, swr_alloc_set_opts2)                                                                           \
    F(Resample, swr_convert)                                                                                   \
    F(Resample, swr_free)                                                                                      \
    F(Resample, swr_get_out_samples)                                                                           \
    F(Resample, swr_init)                                                                                      \
    F(Codec, av_packet_alloc)                                                                                  \
    F(Codec, av_packet_free)                                                                                   \
    F(Codec, av_packet_unref)                                                                                  \
    F(Codec, avcodec_flush_buffers)                                                                            \
    F(Codec, avcodec_alloc_context3)                                                                           \
    F(Codec, avcodec_find_decoder)                                                                             \
    F(Codec, avcodec_free_context)                                                                             \
    F(Codec, avcodec_open2)                                                                                    \
    F(Codec, avcodec_parameters_to_context)                                                                    \
    F(Codec, avcodec_receive_frame)                                                                            \
    F(Codec, avcodec_send_packet)                                                                              \
    F(Format, av_find_best_stream)                                                                             \
    F(Format, av_find_input_format)                                                                            \
    F(Format, av_read_frame)                                                                                   \
    F(Format, avformat_alloc_context)                                                                          \
    F(Format, avformat_close_input)                                                                            \
    F(Format, avformat_find_stream_info)                                                                       \
    F(Format, avformat_open_input)                                                                             \
    F(Format, avformat_seek_file)                                                                              \
    F(Format, avio_alloc_context)                                                                              \
    F(Format, avio_context_free)

// One instance lives for the whole process and callers only see it as a const pointer from
// LoadFfmpeg. Its fields carry the C functions' own names, so a call reads like the plain FFmpeg
// call, only made through the table.
struct FfmpegLibrary {
// decltype of the header's own declaration gives each field the exact pointer type, so the
// loader's reinterpret_cast converts to the type the compiled headers declare. Each field stays
// null until its symbol is resolved.
#define PARLANDO_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    // Fields and lookups come from this one list, so they cannot fall out of step. Adding a
    // function takes one F line naming its library, and that library must be one the loader opens.
    PARLANDO_FFMPEG_FUNCTIONS(PARLANDO_FFMPEG_POINTER)
#undef PARLANDO_FFMPEG_POINTER
};

// Loads the libraries of the major versions compiled against (once per
// process; later calls give the first call's result). Null when one cannot
// be loaded or lacks a function; then `failedLibrary` names it and `reason`
// says why.
const FfmpegLibrary* LoadFfmpeg(std::string* failedLibrary, std::string* reason);
