// parlando-convert: the encode job's steps for each file named on the command
// line, up to one file per processor at once.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/text_convert.h"
#include "convert/batch_runner.h"
#include "convert/convert_options.h"
#include "convert/local_stderr.h"
#include "convert/output_plan.h"

int main(int argc, char** argv)
{
    // A standard stream started closed would be taken by the first file
    // opened, and the console lines would go into an Ogg file.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    const std::string codePage = UserCodePage();
    ConvertStandardError(codePage);
    ConvertOptions options;
    if (ParseConvertOptions(argc, argv, options) != ParseResult::Ok)
        return 2;
    if (options.help || options.version) {
        // Standard output stays as it is: it may carry the Ogg stream.
        std::fputs(InCodePage(options.help ? ConvertHelpText : ConvertVersionText, codePage).c_str(), stdout);
        return 0;
    }
    // Before any worker thread: the locale is chosen once, on this thread.
    EnsureLocale();
    // A closed pipe or the file size limit makes a write fail, which ends
    // the jobs as failures; the signals would end the process with unfinished files.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);

    std::vector<PlannedFile> plan;
    std::string conflict;
    if (!PlanOutputs(options, plan, &conflict)) {
        ReportUsageError(conflict);
        return 2;
    }
    if (!options.outputDir.empty() && options.outputDir != "-") {
        std::error_code error;
        std::filesystem::create_directories(options.outputDir, error);
        if (error) {
            std::fprintf(stderr, "parlando-convert: 출력 폴더를 만들 수 없습니다: \"%s\": %s\n",
                         options.outputDir.c_str(), std::strerror(error.value()));
            return 1;
        }
    }

    long jobs = options.jobs > 0 ? options.jobs : sysconf(_SC_NPROCESSORS_ONLN);
    jobs = std::clamp(jobs, 1L, static_cast<long>(plan.size()));
    const BatchView view = ChooseView(static_cast<int>(jobs), options.verbose, options.quiet, isatty(STDERR_FILENO) == 1);
    return RunBatch(options, plan, static_cast<int>(jobs), view);
}
