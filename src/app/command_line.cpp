/*
 * Parses the command line with getopt_long and holds the help and version texts. ParseAppOptions
 * collects the file operands and reports help, version, a usage error or a normal run.
 * PlaylistFiles checks those files for the playlist and prints the ones it left out.
 */
#include "app/command_line.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <getopt.h>

#include "app/playlist_input.h"

#ifndef PARLANDO_VERSION
// Without a version from the build, the text reads "parlando 0".
#define PARLANDO_VERSION "0"
#endif

const char* const AppHelpText =
    "사용법: parlando [파일...]\n"
    "\n"
    "녹음기, Ogg Vorbis 변환기, 믹서와 재생기가 한 창에 있는 Parlando를 엽니다.\n"
    "명령줄의 파일(Ogg Vorbis, WAV, MP3, MPG/MPEG, AVI, WMV, ASF)은 차례로 재생 목록에\n"
    "더해지고(100개까지) 그 첫 파일이 바로 재생됩니다. Parlando가 이미 열려 있으면 새 창을\n"
    "열지 않고 파일을 그 창의 재생 목록에 넘긴 뒤 끝납니다. 세션 D-Bus가 있으면 키보드의\n"
    "미디어 키와 데스크톱의 소리 메뉴(MPRIS)로 재생을 다룰 수 있고, 없으면 창마다 따로\n"
    "실행됩니다.\n"
    "녹음은 현재 폴더의 kestrune_record.wav에 저장됩니다.\n"
    "\n"
    "  -h, --help        이 설명을 보이고 끝냅니다\n"
    "  -V, --version     버전을 보이고 끝냅니다\n"
    "\n"
    "환경 변수:\n"
    "  QT_MEDIA_BACKEND          WAV, MP3와 동영상을 재생할 Qt Multimedia의 백엔드\n"
    "                            (정하지 않으면 ffmpeg)\n"
    "  PARLANDO_MIXER_DEVICE     믹서로 조절할 ALSA 컨트롤 장치 (정하지 않으면 default)\n"
    "  DBUS_SESSION_BUS_ADDRESS  창을 하나만 열고 미디어 키를 받는 세션 D-Bus의 주소\n"
    "\n"
    "종료 코드: 0, 명령줄이 잘못되었으면 2.\n";

const char* const AppVersionText = "parlando " PARLANDO_VERSION "\n";

namespace {

void UsageError(const char* reason, const std::string& value)
{
    std::fprintf(stderr, "parlando: %s%s\n", reason, value.c_str());
    std::fprintf(stderr, "자세한 것은 'parlando --help'를 보세요.\n");
}

}  // namespace

AppParse ParseAppOptions(int argc, char** argv, AppOptions& options)
{
    static const option longOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;  // our own Korean messages instead
    optind = 0;  // glibc: start afresh, whatever an earlier parse left
    int c;
    // With the leading ':', getopt prints nothing itself, and every unknown option, long or short,
    // lands in the default case.
    while ((c = getopt_long(argc, argv, ":hV", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'h': options.help = true; break;
        case 'V': options.version = true; break;
        default: {
            // A short option is named by its letter: it may stand inside a
            // group such as -hx, where argv[optind - 1] is not it.
            const std::string name = optopt ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
            UsageError("모르는 옵션입니다: ", name);
            return AppParse::UsageError;
        }
        }
    }
    // By default glibc moves operands after the options, so files given between options are
    // collected too.
    for (int i = optind; i < argc; ++i)
        options.files.emplace_back(argv[i]);
    // Help wins over version when both are given; the files are collected either way.
    if (options.help)
        return AppParse::Help;
    if (options.version)
        return AppParse::Version;
    return AppParse::Run;
}

std::vector<std::string> PlaylistFiles(const std::vector<std::string>& files, const std::string& cwd)
{
    // Each file is checked against cwd; the refused ones come back as lines in leftOut and are
    // printed to stderr.
    PlaylistInput input;
    for (const std::string& file : files)
        CheckPlaylistFile(file, cwd, input);
    for (const std::string& line : input.leftOut)
        std::fprintf(stderr, "parlando: %s\n", line.c_str());
    return input.files;
}

std::string CurrentFolder()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    // "." when the current directory cannot be read, for example after it has been deleted.
    return error ? std::string(".") : folder.string();
}
