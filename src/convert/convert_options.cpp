#include "convert/convert_options.h"

#include <cstdio>
#include <cstdlib>

#include <getopt.h>

const char* const ConvertHelpText =
    "사용법: parlando-convert [-q 품질] [--title 타이틀] [--date 연도] [--maker 만든이]\n"
    "                         [--genre 장르] 파일...\n"
    "\n"
    "WAV 파일(8비트나 16비트 PCM, 32비트 부동소수점)과 AIFF/AIFF-C 파일(8비트나\n"
    "16비트, 압축 없음)을 차례로 Ogg Vorbis 파일로 바꿉니다. Ogg 파일은 원래 파일과\n"
    "같은 폴더에 확장자만 .ogg로 바꾼 이름으로 저장되며, 같은 이름의 파일이 있으면\n"
    "덮어씁니다. 원래 파일은 지우지 않습니다.\n"
    "\n"
    "  -q, --quality 품질   0부터 10까지의 품질 (기본값 3, 소수도 됩니다)\n"
    "      --title 글       타이틀 태그 (title)\n"
    "      --date 글        연도 태그 (date)\n"
    "      --maker 글       만든이 태그 (ENCODED_BY)\n"
    "      --genre 글       장르 태그 (genre)\n"
    "  -h, --help           이 설명을 보이고 끝냅니다\n"
    "\n"
    "태그 글은 터미널의 문자 집합(로캘)으로 읽어 UTF-8로 저장합니다. 진행 상황과\n"
    "메시지는 표준 오류로 나옵니다. 종료 코드: 모두 변환하면 0, 변환하지 못한 파일이\n"
    "하나라도 있으면 1, 명령줄이 잘못되었으면 2.\n";

namespace {

void UsageError(const char* reason, const char* value)
{
    std::fprintf(stderr, "parlando-convert: %s%s\n", reason, value);
    std::fprintf(stderr, "자세한 것은 'parlando-convert --help'를 보세요.\n");
}

}  // namespace

ParseResult ParseConvertOptions(int argc, char** argv, ConvertOptions& options)
{
    enum { Title = 256, Date, Maker, Genre };
    static const option longOptions[] = {
        {"quality", required_argument, nullptr, 'q'}, {"title", required_argument, nullptr, Title},
        {"date", required_argument, nullptr, Date},   {"maker", required_argument, nullptr, Maker},
        {"genre", required_argument, nullptr, Genre}, {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;  // our own Korean messages instead
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, ":q:h", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'q': {
            // Parsed before any setlocale: the decimal point is always '.'.
            char* end = nullptr;
            const float quality = std::strtof(optarg, &end);
            if (end == optarg || *end != '\0' || !(quality >= 0.0f && quality <= 10.0f)) {
                UsageError("품질은 0부터 10까지의 수입니다: ", optarg);
                return ParseResult::UsageError;
            }
            options.common.quality = quality;
            break;
        }
        case Title: options.common.title = optarg; break;
        case Date: options.common.date = optarg; break;
        case Maker: options.common.encodedBy = optarg; break;
        case Genre: options.common.genre = optarg; break;
        case 'h': options.help = true; return ParseResult::Ok;
        case ':':
            UsageError("값이 필요한 옵션입니다: ", argv[optind - 1]);
            return ParseResult::UsageError;
        default:
            UsageError("모르는 옵션입니다: ", argv[optind - 1]);
            return ParseResult::UsageError;
        }
    }
    for (int i = optind; i < argc; ++i)
        options.files.emplace_back(argv[i]);
    if (options.files.empty()) {
        UsageError("변환할 파일이 없습니다.", "");
        return ParseResult::UsageError;
    }
    return ParseResult::Ok;
}
