#include "encode/encode_job.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>

#include <sys/stat.h>

#include "common/build_settings.h"
#include "common/text_convert.h"
#include "encode/comments.h"
#include "encode/console.h"
#include "encode/encode_stream.h"
#include "encode/input_format.h"
#include "encode/output_file.h"
#include "encode/reports.h"
#include "encode/text_convert.h"

namespace {

// A stream serial from the system's random source, never one that an
// earlier job of this process had: files of one batch joined into one
// chained Ogg file must keep their streams apart.
int NewSerial()
{
    static std::mutex mutex;
    static std::set<std::uint32_t> used;
    std::random_device random;
    std::lock_guard lock(mutex);
    std::uint32_t serial;
    do {
        serial = static_cast<std::uint32_t>(random());
    } while (!used.insert(serial).second);
    return static_cast<int>(serial);
}

// True when `outputPath` names the very file open as `input` (a recording
// saved under an .ogg name): opening it for writing would destroy it.
bool IsSameFile(std::FILE* input, const std::string& outputPath)
{
    struct stat in {}, out {};
    return fstat(fileno(input), &in) == 0 && stat(outputPath.c_str(), &out) == 0 &&
           in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

bool Exists(const std::string& path)
{
    struct stat entry {};
    return lstat(path.c_str(), &entry) == 0;
}

// The job running on this thread, for the report slots, which are plain
// functions: its observer, and the statistics the encoder reported, held
// until the Ogg file is in place (a failed job never says it finished).
struct ObservedJob {
    EncodeJobObserver* observer;
    const EncoderSettings* settings;
    ProgressLines progress;
    bool finished = false;
    double elapsed = 0;
    long rate = 0, framesDone = 0, bytesWritten = 0;
};
thread_local ObservedJob* CurrentJob = nullptr;

class CurrentJobScope {
public:
    explicit CurrentJobScope(ObservedJob* job) : m_Previous(CurrentJob) { CurrentJob = job; }
    ~CurrentJobScope() { CurrentJob = m_Previous; }
    CurrentJobScope(const CurrentJobScope&) = delete;
    CurrentJobScope& operator=(const CurrentJobScope&) = delete;

private:
    ObservedJob* m_Previous;
};

void ObservedStart(const char*, const char*, float)
{
    CurrentJob->observer->OnStart(CurrentJob->settings->totalFrames, CurrentJob->settings->rate);
}

void ObservedProgress(const char*, long totalFrames, long framesDone, double)
{
    CurrentJob->observer->OnProgress(totalFrames, framesDone, CurrentJob->settings->rate);
}

void HeldFinish(const char*, double elapsed, long rate, long framesDone, long bytesWritten)
{
    *CurrentJob = {CurrentJob->observer, CurrentJob->settings, CurrentJob->progress, true, elapsed, rate, framesDone,
                   bytesWritten};
}

// The statistics lines (or the observer's figures) of a job that succeeded.
void ReportHeldFinish(const ObservedJob& job)
{
    if (!job.finished)
        return;
    if (job.observer) {
        job.observer->OnFinish(job.rate, job.framesDone, job.bytesWritten);
        return;
    }
    // The last frames are read without a progress line.
    if (job.progress == ProgressLines::ToTheEnd)
        job.settings->on_progress(job.settings->outputName, job.settings->totalFrames, job.framesDone, job.elapsed);
    ReportFinish(job.settings->outputName, job.elapsed, job.rate, job.framesDone, job.bytesWritten);
}

// What the window says when the Ogg file cannot be made, by the reason.
std::string OutputFailureMessage(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return "Ogg 파일을 저장할 수 없습니다. 폴더나 파일에 쓰기 권한이 없습니다.";
    case EROFS:
        return "Ogg 파일을 저장할 수 없습니다. 읽기 전용 디스크입니다.";
    case EISDIR:
        return "Ogg 파일을 저장할 수 없습니다. 같은 이름의 폴더가 있습니다.";
    case ENAMETOOLONG:
        return "Ogg 파일을 저장할 수 없습니다. 파일 이름이 너무 깁니다.";
    case ENOSPC:
    case EDQUOT:
        return "Ogg 파일을 저장할 수 없습니다. 디스크가 가득 찼습니다.";
    case ENOENT:
    case ENOTDIR:
        return "Ogg 파일을 저장할 수 없습니다. 폴더가 없습니다.";
    default:
        return "파일이 다른 응용 프로그램에서 사용 중인 것 같습니다.";
    }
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

int RunEncodeJob(const EncodeJobRequest& request, Prompt& prompt, const EncodeJobOptions& options)
{
    EnsureLocale();
    const ThreadConsole threadConsole(options.console ? options.console : ConsoleStream());
    const EncodeJobRequest& job = request;
    const std::string& inputPath = job.inputPath;
    const std::string outputPath = options.outputPath.empty() ? OggPathFor(inputPath) : options.outputPath;
    // Every end passes here, so that a follower learns it from the job itself.
    auto ended = [&options](int result, int error, bool reported) {
        if (options.status && result == 0)
            options.status->Finish();
        else if (options.status)
            options.status->Fail(error, reported);
        return result;
    };
    if (options.noClobber && !options.outputToStdout && Exists(outputPath))
        return ended(EncodeJobSkipped, EEXIST, true);

    EncoderSettings settings;
    ObservedJob observed{options.observer, &settings, options.progress};
    const CurrentJobScope observing(&observed);
    const ThreadWarnings warnings(options.observer);
    settings.on_start = options.observer ? ObservedStart : ReportStart;
    settings.on_finish = HeldFinish;
    settings.on_error = ReportError;
    settings.quality = job.quality * 0.1f;

    settings.serial = NewSerial();

    vorbis_comment comments;
    BuildComments(&comments, job);
    settings.comments = &comments;

    std::FILE* console = ConsoleStream();
    std::FILE* input = options.inputFromStdin ? stdin : std::fopen(inputPath.c_str(), "rb");
    auto closeInput = [&] {
        if (input != stdin)
            std::fclose(input);
    };
    // A folder opens for reading too; its first read fails.
    struct stat inputEntry {};
    if (input && input != stdin && fstat(fileno(input), &inputEntry) == 0 && S_ISDIR(inputEntry.st_mode)) {
        closeInput();
        input = nullptr;
        errno = EISDIR;
    }
    if (!input) {
        const int error = errno;
        prompt.ShowMessage("녹음된 파일이 없습니다. 뭔가 잘못 되었습니다.");
        std::fprintf(console, "ERROR: Cannot open input file \"%s\": %s\n", inputPath.c_str(), std::strerror(error));
        vorbis_comment_clear(&comments);
        return ended(1, 0, true);
    }

    settings.inputName = inputPath.c_str();  // for the readers' messages
    const InputFormat* format = OpenAudioFile(input, &settings);
    if (!format) {
        prompt.ShowMessage("에러, 지원하지 않는 포맷입니다.");
        std::fprintf(console, "에러 : 입력한 \"%s\" 지원되지 않는 포맷입니다.....\n", inputPath.c_str());
        closeInput();
        vorbis_comment_clear(&comments);
        return ended(1, 0, true);
    }
    if (!options.observer) {
        std::fprintf(console, "\n   한글 설명 : %s  \n\n", HomePageAddress);
        std::fprintf(console, "   %s 포맷의 오디오 파일을 열었음.: %s\n", format->shortName,
                     format->description);
    }

    // The stream goes to a temporary file until it is complete: the output
    // name never holds a half-written or failed file.
    PendingOutput pending;
    const bool outputIsInput = !options.outputToStdout && !options.inputFromStdin && IsSameFile(input, outputPath);
    const bool opened = options.outputToStdout || (!outputIsInput && pending.Open(outputPath));
    if (!opened) {
        const int error = errno;
        if (outputIsInput) {
            prompt.ShowMessage("Ogg 파일의 이름이 녹음된 파일과 같습니다. 녹음된 파일의 이름을 바꿔 주세요.");
            std::fprintf(console, "ERROR: Output file \"%s\" is the input file\n", outputPath.c_str());
        } else {
            prompt.ShowMessage(OutputFailureMessage(error));
            std::fprintf(console, "ERROR: Cannot open output file \"%s\": %s\n", outputPath.c_str(),
                         std::strerror(error));
        }
        format->close(settings.readerState);
        closeInput();
        vorbis_comment_clear(&comments);
        return ended(1, error, true);
    }

    if (options.observer)
        settings.on_progress = ObservedProgress;
    else if (options.progress == ProgressLines::None)
        settings.on_progress = [](const char*, long, long, double) {};
    else
        settings.on_progress = settings.totalFrames != 0 ? ReportProgressWithEstimate : ReportProgress;
    settings.output = options.outputToStdout ? stdout : pending.Stream();
    settings.outputName = outputPath.c_str();
    const int result = EncodeStream(&settings);
    const int writeError = settings.writeError;
    if (writeError != 0)
        std::fprintf(console, "ERROR: Failed writing output file \"%s\": %s\n", outputPath.c_str(),
                     std::strerror(writeError));

    vorbis_comment_clear(&comments);
    format->close(settings.readerState);
    closeInput();
    if (options.outputToStdout) {
        // Buffered pages leave here: a failure now is a failed encode too.
        if (std::fflush(stdout) != 0) {
            const int error = errno;
            std::fprintf(console, "ERROR: Failed writing output file \"%s\": %s\n", outputPath.c_str(),
                         std::strerror(error));
            return ended(1, error, false);
        }
        if (result == 0)
            ReportHeldFinish(observed);
        return ended(result, writeError, false);
    }
    // A folder made read-only meanwhile keeps the unfinished file: say where.
    auto reportLeftBehind = [&] {
        if (pending.LeftBehind().empty())
            return;
        std::fprintf(console, "ERROR: Cannot remove the unfinished file \"%s\": %s; %s, and the next conversion to \"%s\" removes it\n",
                     pending.LeftBehind().c_str(), std::strerror(pending.LeftBehindError()),
                     pending.LeftBehindEmpty() ? "it is left empty" : "it is left as it is", outputPath.c_str());
        if (options.status)
            options.status->SetLeftFile(pending.LeftBehind());
    };
    if (result != 0) {
        pending.Discard();  // an earlier file stays as it was
        reportLeftBehind();
        return ended(1, writeError, false);
    }
    switch (pending.Commit(options.noClobber)) {
    case PendingOutput::CommitResult::Done:
        ReportHeldFinish(observed);
        return ended(0, 0, false);
    case PendingOutput::CommitResult::TargetExists:
        reportLeftBehind();
        return ended(EncodeJobSkipped, EEXIST, true);
    case PendingOutput::CommitResult::Failed:
        break;
    }
    const int error = errno;
    std::fprintf(console, "ERROR: Failed writing output file \"%s\": %s\n", outputPath.c_str(),
                 std::strerror(error));
    reportLeftBehind();
    return ended(1, error, false);
}
