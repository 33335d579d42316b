/*
 * Finds the recordings left unfinished beside the record path and names them in one yes/no
 * question. On yes it recovers each one, adds it to the playlist, and gathers every failure into a
 * single message. The question names only the first recording's folder, and at most kNamesShown
 * files with their lengths.
 */
#include "app/kept_recordings_offer.h"

#include <cerrno>
#include <cstdio>

#include "app/question_prompt.h"
#include "common/file_fault.h"
#include "common/prompt.h"
#include "common/text_convert.h"
#include "play/playlist.h"
#include "record/kept_recordings.h"

namespace {

constexpr char kQuestionStart[] = "녹음 도중에 끝나지 못한 녹음 파일이 남아 있습니다.\n폴더: ";
constexpr char kQuestionEnd[] =
    "\n\n복구하여 재생 목록에 넣을까요?\n(아니요를 누르면 파일을 그대로 두고, 다음에 시작할 때 다시 묻습니다.)";
constexpr char kFailed[] = "다음 녹음 파일을 복구하지 못했습니다:";
constexpr std::size_t kNamesShown = 10;

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // The last slash splits off the folder. /a/b.wav gives /a, /b.wav keeps the root /, and a bare
    // name gives the current folder.
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string FailureReason(int error)
{
    // EINVAL, EBUSY and ENOENT get a sentence each; any other error is told by FileFaultText.
    if (error == EINVAL)
        return "녹음이 남은 파일이 아닙니다.";
    if (error == EBUSY)
        return "다른 녹음이 이 파일에 쓰고 있습니다.";
    if (error == ENOENT)
        return "파일이 없어졌습니다.";
    return FileFaultText(error);
}

std::string LengthText(const KeptRecording& kept)
{
    // Whole seconds come from the data size divided by the byte rate. 125 seconds print as 2 and
    // 05, with seconds zero-padded to two digits.
    const std::uint64_t seconds = kept.dataBytes / static_cast<std::uint64_t>(kept.format.avgBytesPerSec);
    char text[48];
    std::snprintf(text, sizeof text, " (%llu분 %02u초)", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned>(seconds % 60));
    return text;
}

}  // namespace

void OfferKeptRecordings(const std::string& recordPath, const std::string& codeset, QuestionPrompt& question,
                         Prompt& prompt, Playlist& playlist)
{
    const std::vector<KeptRecording> kept = FindKeptRecordings(recordPath, codeset);
    if (kept.empty())
        return;
    std::string text = kQuestionStart + ToDisplayText(FolderOf(kept.front().path), codeset) + "\n";
    for (std::size_t i = 0; i < kept.size() && i < kNamesShown; ++i)
        text += "\n    " + ToDisplayText(DisplayName(kept[i].path), codeset) + LengthText(kept[i]);
    // With 13 recordings, 10 names are shown and the remaining 3 are counted in one line.
    if (kept.size() > kNamesShown)
        text += "\n    외 " + std::to_string(kept.size() - kNamesShown) + "개";
    text += kQuestionEnd;
    if (!question.AskYesNo(text))
        return;

    std::string failed;
    // Every recording is tried, not only the names shown, and a failure does not stop the rest.
    for (const KeptRecording& recording : kept) {
        std::string recovered;
        if (const int error = RecoverRecording(recording.path, codeset, recovered); error == 0)
            playlist.Add(recovered);  // a full playlist leaves it unlisted, but recovered
        else
            failed += "\n    " + ToDisplayText(DisplayName(recording.path), codeset) + ": " + FailureReason(error);
    }
    if (!failed.empty())
        prompt.ShowMessage(kFailed + failed);
}
