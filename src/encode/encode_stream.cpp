/*
 * Turns the reader's float samples into one Ogg Vorbis stream on settings->output. EncodeStream
 * checks the channel count, sets up a quality-based VBR mode, and builds the analysis, block and
 * Ogg state in a Stream. WriteStream pushes the three header packets, then loops: it reads up to
 * BlockFrames frames, feeds the analysis, and writes every finished page until one carries
 * end-of-stream. EncodeStream then clears the state in reverse order and reports on_finish. If
 * mode set-up fails after on_start, it returns without calling on_finish.
 */
#include "encode/encode_stream.h"

#include <cerrno>
#include <chrono>

#include <vorbis/vorbisenc.h>

#include "encode/console.h"

namespace {

constexpr int BlockFrames = 1024;
constexpr int PacketsPerReport = 10;

using Clock = std::chrono::steady_clock;

// Seconds since `start`, to the microsecond: a short file takes a fraction of
// a second. Never 0, so that the reports can divide by it.
double Elapsed(Clock::time_point start)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // A run shorter than a microsecond still reports 1e-6, so a rate computed as frames / elapsed
    // stays finite.
    return seconds < 1e-6 ? 1e-6 : seconds;
}

// Header, then body, each one buffered write. Returns the bytes written.
long WritePage(const ogg_page& page, std::FILE* out)
{
    const std::size_t header = std::fwrite(page.header, 1, static_cast<std::size_t>(page.header_len), out);
    const std::size_t body = std::fwrite(page.body, 1, static_cast<std::size_t>(page.body_len), out);
    // A short write returns less than header_len + body_len, and the callers test for exactly
    // that.
    return static_cast<long>(header + body);
}

struct Stream {
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state ogg;
    long framesDone = 0;
    long bytesWritten = 0;
};

// Headers, then the data until the end-of-stream page. Returns 0 or 1.
int WriteStream(EncoderSettings* settings, Stream& s, Clock::time_point start)
{
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&s.dsp, settings->comments, &header, &comments, &codebooks);
    ogg_stream_packetin(&s.ogg, &header);
    ogg_stream_packetin(&s.ogg, &comments);
    ogg_stream_packetin(&s.ogg, &codebooks);

    // Flushed before any audio so that the first audio packet starts a page.
    ogg_page page;
    // flush, unlike pageout, emits pages that are not yet full. Each header page is checked, but
    // none of them is added to bytesWritten.
    while (ogg_stream_flush(&s.ogg, &page)) {
        if (WritePage(page, settings->output) != page.header_len + page.body_len) {
            settings->writeError = errno;
            settings->on_error("Failed writing header to output stream\n");
            return 1;
        }
    }

    bool endOfStream = false;
    int packetsSinceReport = 0;
    while (!endOfStream) {
        float** area = vorbis_analysis_buffer(&s.dsp, BlockFrames);
        const long frames = settings->read_samples(settings->readerState, area, BlockFrames);
        // Zero frames tells the encoder the input has ended. It then closes the stream, and the
        // loop runs until the end-of-stream page comes out.
        if (frames == 0) {
            vorbis_analysis_wrote(&s.dsp, 0);
        } else {
            s.framesDone += frames;
            // packetsSinceReport is counted per packet, further down. A report therefore goes out
            // on the first read after at least 10 packets have been made, not on every read.
            if (packetsSinceReport >= PacketsPerReport) {
                packetsSinceReport = 0;
                settings->on_progress(settings->outputName, settings->totalFrames, s.framesDone,
                                      Elapsed(start));
            }
            vorbis_analysis_wrote(&s.dsp, static_cast<int>(frames));
        }

        while (vorbis_analysis_blockout(&s.dsp, &s.block) == 1) {
            vorbis_analysis(&s.block, nullptr);
            vorbis_bitrate_addblock(&s.block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&s.dsp, &packet)) {
                ogg_stream_packetin(&s.ogg, &packet);
                ++packetsSinceReport;
                // Once the end-of-stream page is out, no further page is taken.
                while (!endOfStream && ogg_stream_pageout(&s.ogg, &page)) {
                    const long written = WritePage(page, settings->output);
                    if (written != page.header_len + page.body_len) {
                        // errno is saved before on_error runs, since that call could overwrite it.
                        settings->writeError = errno;
                        settings->on_error("Failed writing data to output stream\n");
                        return 1;
                    }
                    s.bytesWritten += written;
                    if (ogg_page_eos(&page))
                        endOfStream = true;
                }
            }
        }
    }
    return 0;
}

}  // namespace

int EncodeStream(EncoderSettings* settings)
{
    // This check comes before on_start, so a refused channel count prints no start line.
    if (settings->channels > 255) {
        std::fprintf(ConsoleStream(),
                     "255 channels should be enough for anyone. (Sorry, vorbis doesn't support more)\n");
        return 1;
    }
    const Clock::time_point start = Clock::now();
    settings->on_start(settings->inputName, settings->outputName, settings->quality);

    vorbis_info info;
    vorbis_info_init(&info);
    // On refusal, the set-up is retried at the middle quality 0.5 to tell which value is at fault.
    // If 0.5 is taken, the quality is to blame; if not, the rate is.
    if (vorbis_encode_setup_vbr(&info, settings->channels, settings->rate, settings->quality) != 0) {
        // A rate the library refuses at a middle quality too is the rate's fault.
        vorbis_info_clear(&info);
        vorbis_info_init(&info);
        if (vorbis_encode_setup_vbr(&info, settings->channels, settings->rate, 0.5f) != 0)
            std::fprintf(ConsoleStream(), "Mode initialisation failed: unsupported sample rate %ld Hz\n",
                         settings->rate);
        else
            std::fprintf(ConsoleStream(), "Mode initialisation failed: invalid parameters for quality\n");
        vorbis_info_clear(&info);
        return 1;
    }
    // A null argument turns average bitrate management off, leaving pure quality-based VBR.
    vorbis_encode_ctl(&info, OV_ECTL_RATEMANAGE_AVG, nullptr);

    // A refusal here is a refused mode too; nothing must run on a half-made set-up.
    Stream s;
    if (vorbis_encode_setup_init(&info) != 0 || vorbis_analysis_init(&s.dsp, &info) != 0) {
        std::fprintf(ConsoleStream(), "Mode initialisation failed: invalid parameters for quality\n");
        vorbis_info_clear(&info);
        return 1;
    }
    vorbis_block_init(&s.dsp, &s.block);
    // settings->serial becomes the stream's serial number on every page.
    ogg_stream_init(&s.ogg, settings->serial);

    const int result = WriteStream(settings, s, start);

    ogg_stream_clear(&s.ogg);
    vorbis_block_clear(&s.block);
    vorbis_dsp_clear(&s.dsp);
    vorbis_info_clear(&info);
    // This runs on success and on write failure alike. framesDone and bytesWritten are plain
    // counters in s, so they are still readable after the clears.
    settings->on_finish(settings->outputName, Elapsed(start), settings->rate, s.framesDone,
                        s.bytesWritten);
    return result;
}
