/*
 * Encodes a raw PCM file to Ogg Vorbis by calling libvorbisenc and libogg directly. It skips a
 * 44-byte header, writes the three Vorbis header packets on pages of their own, then feeds the
 * audio in 1024-frame chunks. Each chunk goes through analysis blocks, bitrate packets and Ogg
 * pages, which WritePage writes out, until the end-of-stream page appears.
 */
#include "bare_encoder.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include <vorbis/vorbisenc.h>

namespace {

bool WritePage(const ogg_page& page, std::FILE* out)
{
    // True only when both the page header and its body were written in full; a short write of
    // either counts as failure.
    return std::fwrite(page.header, 1, static_cast<std::size_t>(page.header_len), out) ==
               static_cast<std::size_t>(page.header_len) &&
           std::fwrite(page.body, 1, static_cast<std::size_t>(page.body_len), out) ==
               static_cast<std::size_t>(page.body_len);
}

}  // namespace

int BareEncode(const std::string& wavPath, const std::string& oggPath, int channels, long rate,
               float quality)
{
    std::FILE* in = std::fopen(wavPath.c_str(), "rb");
    std::FILE* out = std::fopen(oggPath.c_str(), "wb");
    if (!in || !out || std::fseek(in, 44, SEEK_SET) != 0)
        return 1;

    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_setup_vbr(&info, channels, rate, quality) != 0)
        return 1;
    // A null argument to OV_ECTL_RATEMANAGE_AVG turns bitrate management off, leaving
    // quality-driven VBR.
    vorbis_encode_ctl(&info, OV_ECTL_RATEMANAGE_AVG, nullptr);
    vorbis_encode_setup_init(&info);
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state os;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_init(&os, 1);
    vorbis_comment comments;
    vorbis_comment_init(&comments);
    ogg_packet header, comment, codebooks;
    vorbis_analysis_headerout(&dsp, &comments, &header, &comment, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    int result = 0;
    // Flushing puts the header packets on their own pages, so audio starts on a fresh page.
    while (ogg_stream_flush(&os, &page))
        if (!WritePage(page, out))
            result = 1;

    const std::size_t frameBytes = static_cast<std::size_t>(channels) * 2;
    std::vector<unsigned char> raw(1024 * frameBytes);
    bool eos = false;
    while (!eos && result == 0) {
        float** area = vorbis_analysis_buffer(&dsp, 1024);
        // At end of file a short read gives fewer frames. A zero count passed to
        // vorbis_analysis_wrote marks the end of input, which later yields the eos page. For
        // example, with 2 channels a final 1000-byte read gives 250 frames.
        const std::size_t frames = std::fread(raw.data(), 1, raw.size(), in) / frameBytes;
        const unsigned char* p = raw.data();
        for (std::size_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c, p += 2)
                area[c][i] = static_cast<float>(static_cast<std::int16_t>(p[0] | (p[1] << 8))) * (1.0f / 32768.0f);
        vorbis_analysis_wrote(&dsp, static_cast<int>(frames));
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (!eos && ogg_stream_pageout(&os, &page)) {
                    if (!WritePage(page, out))
                        result = 1;
                    // Once the eos page is written, no more pages are pulled and the outer loop
                    // ends.
                    eos = ogg_page_eos(&page) != 0;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comments);
    vorbis_info_clear(&info);
    std::fclose(in);
    // A failed close of the output, which can report a deferred write error, turns success into 1.
    return std::fclose(out) == 0 ? result : 1;
}
