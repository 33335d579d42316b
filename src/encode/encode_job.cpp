#include "encode/encode_job.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/stat.h>

#include "common/build_settings.h"
#include "common/text_convert.h"
#include "encode/comments.h"
#include "encode/console.h"
#include "encode/encode_stream.h"
#include "encode/input_format.h"
#include "encode/reports.h"
#include "encode/text_convert.h"

namespace {

// Tag texts are held in 256-byte buffers on the window side.
constexpr std::size_t MaxTagBytes = 255;

EncodeJobRequest WithCutTags(const EncodeJobRequest& request)
{
    EncodeJobRequest job = request;
    for (std::string* text : {&job.title, &job.date, &job.encodedBy, &job.genre})
        *text = CutLocalText(*text, MaxTagBytes, LocalCodeset());
    return job;
}

// True when `outputPath` names the very file open as `input` (a recording
// saved under an .ogg name): opening it for writing would destroy it.
bool IsSameFile(std::FILE* input, const std::string& outputPath)
{
    struct stat in {}, out {};
    return fstat(fileno(input), &in) == 0 && stat(outputPath.c_str(), &out) == 0 &&
           in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

}  // namespace

std::string OggPathFor(const std::string& inputPath)
{
    const std::size_t nameStart = inputPath.find_last_of('/') + 1;  // npos + 1 == 0
    const std::size_t dot = inputPath.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart)
        return inputPath + ".ogg";
    return inputPath.substr(0, dot) + ".ogg";
}

int RunEncodeJob(const EncodeJobRequest& request, Prompt& prompt)
{
    EnsureLocale();
    const EncodeJobRequest job = WithCutTags(request);
    const std::string& inputPath = job.inputPath;

    EncoderSettings settings;
    settings.on_start = ReportStart;
    settings.on_finish = ReportFinish;
    settings.on_error = ReportError;
    settings.quality = job.quality * 0.1f;

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    settings.serial = std::rand() % 32768;

    vorbis_comment comments;
    BuildComments(&comments, job);
    settings.comments = &comments;

    std::FILE* console = ConsoleStream();
    std::FILE* input = std::fopen(inputPath.c_str(), "rb");
    if (!input) {
        prompt.ShowMessage("녹음된 파일이 없습니다. 뭔가 잘못 되었습니다.");
        vorbis_comment_clear(&comments);
        return 1;
    }

    const InputFormat* format = OpenAudioFile(input, &settings);
    if (!format) {
        prompt.ShowMessage("에러, 지원하지 않는 포맷입니다.");
        std::fprintf(console, "에러 : 입력한 \"%s\" 지원되지 않는 포맷입니다.....\n", inputPath.c_str());
        std::fclose(input);
        vorbis_comment_clear(&comments);
        return 1;
    }
    std::fprintf(console, "\n   한글 설명 : %s  \n\n", HomePageAddress);
    std::fprintf(console, "   %s 포맷의 오디오 파일을 열었음.: %s\n", format->shortName,
                 format->description);

    const std::string outputPath = OggPathFor(inputPath);
    const bool outputIsInput = IsSameFile(input, outputPath);
    std::FILE* output = outputIsInput ? nullptr : std::fopen(outputPath.c_str(), "wb");
    if (!output) {
        const int error = errno;
        if (outputIsInput) {
            prompt.ShowMessage("Ogg 파일의 이름이 녹음된 파일과 같습니다. 녹음된 파일의 이름을 바꿔 주세요.");
            std::fprintf(console, "ERROR: Output file \"%s\" is the input file\n", outputPath.c_str());
        } else {
            prompt.ShowMessage("파일이 다른 응용 프로그램에서 사용 중인 것 같습니다.");
            std::fprintf(console, "ERROR: Cannot open output file \"%s\": %s\n", outputPath.c_str(),
                         std::strerror(error));
        }
        format->close(settings.readerState);
        std::fclose(input);
        vorbis_comment_clear(&comments);
        return 1;
    }

    settings.on_progress = settings.totalFrames != 0 ? ReportProgressWithEstimate : ReportProgress;
    settings.output = output;
    settings.outputName = outputPath.c_str();
    settings.inputName = inputPath.c_str();
    const int result = EncodeStream(&settings);

    vorbis_comment_clear(&comments);
    format->close(settings.readerState);
    std::fclose(input);
    // Buffered pages reach the disk here: a failure now is a failed encode too.
    if (std::fclose(output) != 0) {
        std::fprintf(console, "ERROR: Failed writing output file \"%s\": %s\n", outputPath.c_str(),
                     std::strerror(errno));
        return 1;
    }
    return result;
}
