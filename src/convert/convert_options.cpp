/*
 * Parses the converter's command line with getopt_long into ConvertOptions. At the first problem
 * it writes the reason to standard error through ReportUsageError and returns UsageError. Options
 * are read first, and -h or -V return at once. The remaining arguments then become the files, and
 * checks follow that involve the options and the files together: at least one file, "-o -" with
 * only one file, an -o value ending in .ogg moved to outputFile, and standard input only together
 * with standard output or a named Ogg file. The help and version texts live here as constants.
 */
#include "convert/convert_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <getopt.h>
#include <strings.h>
#include <sys/stat.h>

const char* const ConvertHelpText =
    "사용법: parlando-convert [-q 품질] [-j 작업수] [-o 폴더] [-n] [-v] [-Q]\n"
    "                         [--title 타이틀] [--date 연도] [--maker 만든이] [--genre 장르]\n"
    "                         파일...\n"
    "\n"
    "WAV 파일(8/16/24/32비트 정수 PCM, 32/64비트 부동소수점, WAVE_FORMAT_EXTENSIBLE, RF64)과\n"
    "AIFF/AIFF-C 파일(8/16/24/32비트, 압축 없음, twos, sowt, fl32, fl64)을 Ogg Vorbis 파일로\n"
    "바꿉니다. Ogg 파일은 원래 파일과 같은 폴더에 확장자만 .ogg로 바꾼 이름으로\n"
    "저장되며, 같은 이름의 파일이 있으면 변환이 끝난 뒤에 바꿔 놓습니다. 변환에\n"
    "실패하거나 중단하면 원래 있던 Ogg 파일은 그대로 남습니다. 원래 파일은 지우지\n"
    "않습니다. 파일 이름 '-'는 표준 입력입니다 (-o - 또는 -o 이름.ogg와 함께).\n"
    "\n"
    "  -q, --quality 품질      0부터 10까지의 품질 (기본값 3, 소수도 됩니다)\n"
    "  -j, --jobs 작업수       한꺼번에 변환할 파일 수 (기본값: 온라인 프로세서 수)\n"
    "  -o, --output-dir 폴더   Ogg 파일을 이 폴더에 저장합니다 (없으면 만듭니다);\n"
    "                          '-'이면 Ogg 스트림을 표준 출력으로 씁니다 (파일 하나만);\n"
    "                          .ogg로 끝나는 이름이면 그 Ogg 파일로 저장합니다 (파일 하나만)\n"
    "  -n, --no-clobber        Ogg 파일이 이미 있으면 그 파일은 건너뜁니다\n"
    "  -v, --verbose           작업이 여럿이어도 파일마다 자세한 보고를 하나씩 보입니다\n"
    "  -Q, --quiet             진행 상황과 보고 없이 실패만 알립니다\n"
    "      --title 글          타이틀 태그 (title)\n"
    "      --date 글           연도 태그 (date)\n"
    "      --maker 글          만든이 태그 (ENCODED_BY)\n"
    "      --genre 글          장르 태그 (genre)\n"
    "  -h, --help              이 설명을 보이고 끝냅니다\n"
    "  -V, --version           버전을 보이고 끝냅니다\n"
    "\n"
    "태그 글은 터미널의 문자 집합(로캘)으로 읽어 UTF-8로 저장합니다. 진행 상황과\n"
    "메시지는 표준 오류로 나옵니다: 한 번에 한 파일씩 변환하면 파일마다 자세한 보고를,\n"
    "여러 파일을 함께 변환하면 터미널에서는 변환 중인 파일마다 진행 줄 하나와 끝난\n"
    "파일마다 요약 줄 하나를, 터미널이 아니면 끝난 파일의 요약 줄만 보입니다.\n"
    "Ctrl-C와 프로그램을 끝내는 다른 신호(SIGTERM, SIGHUP, SIGQUIT...)는 모든 변환을\n"
    "멈추고 끝나지 않은 Ogg 파일을 지웁니다. 3~8채널 파일은 Vorbis의 채널 순서로 바꿔\n"
    "인코딩합니다. 태그 글은 길이 제한 없이 그대로 저장합니다.\n"
    "종료 코드: 모두 변환하면(건너뛴 파일 포함) 0, 변환하지 못한 파일이 하나라도 있으면 1,\n"
    "명령줄이 잘못되었으면 2, Ctrl-C로 중단하면 130 (다른 신호는 128 + 신호 번호).\n";

// PARLANDO_VERSION has to expand to a string literal, which joins the two literals around it.
const char* const ConvertVersionText = "parlando-convert " PARLANDO_VERSION "\n";

void ReportUsageError(const std::string& reason)
{
    std::fprintf(stderr, "parlando-convert: %s\n", reason.c_str());
    std::fprintf(stderr, "자세한 것은 'parlando-convert --help'를 보세요.\n");
}

namespace {

// The option getopt_long stopped at: a short one by its letter (it may sit
// inside a group such as -zn, or carry its value as in -x.wav), a long one
// as written, without any "=value".
std::string OptionName(char** argv)
{
    // Values outside 1..127 (the long-only options from 256 up, or 0) fall through to the
    // argument's own text.
    if (optopt > 0 && optopt < 128)
        return std::string("-") + static_cast<char>(optopt);
    // argv[optind - 1] is the argument getopt last took: "--titel=abc" becomes "--titel".
    std::string arg = argv[optind - 1];
    return arg.substr(0, arg.find('='));
}

// An -o value ending in ".ogg" (any case) that is not an existing folder.
bool NamesOggFile(const std::string& output)
{
    // Names of four characters or fewer are rejected, so ".ogg" alone is no file name; strcasecmp
    // accepts "a.OGG".
    if (output.size() <= 4 || strcasecmp(output.c_str() + output.size() - 4, ".ogg") != 0)
        return false;
    struct stat entry {};
    // A path that does not exist counts as a file name; so does an existing file that is not a
    // folder.
    return stat(output.c_str(), &entry) != 0 || !S_ISDIR(entry.st_mode);
}

}  // namespace

ParseResult ParseConvertOptions(int argc, char** argv, ConvertOptions& options)
{
    // The long-only options start at 256, above every char, so they never clash with a short
    // option's letter.
    enum { Title = 256, Date, Maker, Genre };
    static const option longOptions[] = {
        {"quality", required_argument, nullptr, 'q'},    {"jobs", required_argument, nullptr, 'j'},
        {"output-dir", required_argument, nullptr, 'o'}, {"no-clobber", no_argument, nullptr, 'n'},
        {"verbose", no_argument, nullptr, 'v'},          {"title", required_argument, nullptr, Title},
        {"date", required_argument, nullptr, Date},      {"maker", required_argument, nullptr, Maker},
        {"genre", required_argument, nullptr, Genre},    {"help", no_argument, nullptr, 'h'},
        {"quiet", no_argument, nullptr, 'Q'},            {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    // optind = 1 restarts the scan, so a second call parses argv from the start again.
    opterr = 0;  // our own Korean messages instead
    optind = 1;
    int c;
    // The leading ':' makes a missing value return ':' instead of '?', which keeps the two error
    // messages apart.
    while ((c = getopt_long(argc, argv, ":q:j:o:nvQhV", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'q': {
            // Parsed before any setlocale: the decimal point is always '.'.
            char* end = nullptr;
            const float quality = std::strtof(optarg, &end);
            // The negated range test also rejects NaN, since NaN fails both comparisons. "3.5"
            // passes; "3,5" stops at ',' and fails.
            if (end == optarg || *end != '\0' || !(quality >= 0.0f && quality <= 10.0f)) {
                ReportUsageError(std::string("품질은 0부터 10까지의 수입니다: ") + optarg);
                return ParseResult::UsageError;
            }
            options.common.quality = quality;
            break;
        }
        case 'j': {
            char* end = nullptr;
            // errno is cleared first so that an out-of-range value (ERANGE) is caught. Example:
            // "0" and "2000" both fail the 1..1024 range.
            errno = 0;
            const long jobs = std::strtol(optarg, &end, 10);
            if (end == optarg || *end != '\0' || errno != 0 || jobs < 1 || jobs > 1024) {
                ReportUsageError(std::string("작업 수는 1부터 1024까지의 정수입니다: ") + optarg);
                return ParseResult::UsageError;
            }
            options.jobs = static_cast<int>(jobs);
            break;
        }
        case 'o':
            // An empty outputDir already means "beside each input", so an empty value is refused
            // instead of quietly meaning that.
            if (*optarg == '\0') {
                ReportUsageError("출력 폴더의 이름이 비어 있습니다.");
                return ParseResult::UsageError;
            }
            options.outputDir = optarg;
            break;
        case 'n': options.noClobber = true; break;
        case 'v': options.verbose = true; break;
        case Title: options.common.title = optarg; break;
        case Date: options.common.date = optarg; break;
        case Maker: options.common.encodedBy = optarg; break;
        case Genre: options.common.genre = optarg; break;
        case 'Q': options.quiet = true; break;
        // Returns before the file checks: with -h or -V the file list may be empty and later
        // options go unread.
        case 'h': options.help = true; return ParseResult::Ok;
        case 'V': options.version = true; return ParseResult::Ok;
        case ':':
            ReportUsageError(std::string("값이 필요한 옵션입니다: ") + OptionName(argv));
            return ParseResult::UsageError;
        default:
            ReportUsageError(std::string("모르는 옵션입니다: ") + OptionName(argv));
            return ParseResult::UsageError;
        }
    }
    // GNU getopt_long moves the operands behind the options (and "--" ends the options), so
    // everything from optind on is a file.
    for (int i = optind; i < argc; ++i)
        options.files.emplace_back(argv[i]);
    if (options.files.empty()) {
        ReportUsageError("변환할 파일이 없습니다.");
        return ParseResult::UsageError;
    }
    // "-" as the folder means standard output.
    const bool toStdout = options.outputDir == "-";
    if (toStdout && options.files.size() > 1) {
        ReportUsageError("표준 출력(-o -)으로는 파일 하나만 변환할 수 있습니다.");
        return ParseResult::UsageError;
    }
    // As with sox and ffmpeg, -o NAME.ogg names the output file (unless a
    // folder of that name exists).
    if (NamesOggFile(options.outputDir)) {
        if (options.files.size() > 1) {
            ReportUsageError("-o \"" + options.outputDir +
                             "\": .ogg로 끝나는 출력 파일 이름에는 파일 하나만 변환할 수 있습니다. "
                             "여러 파일은 폴더를 주세요.");
            return ParseResult::UsageError;
        }
        // From here on, exactly one of outputFile and outputDir carries the -o value.
        options.outputFile = options.outputDir;
        options.outputDir.clear();
    }
    // This check comes after the .ogg move, so "-o name.ogg" counts as a place for standard input.
    for (const std::string& file : options.files) {
        if (file == "-" && !toStdout && options.outputFile.empty()) {
            ReportUsageError("표준 입력(-)은 -o -(표준 출력)나 -o 이름.ogg와 함께만 변환할 수 있습니다.");
            return ParseResult::UsageError;
        }
    }
    return ParseResult::Ok;
}
