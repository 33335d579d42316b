// Recordings left behind, offered back when the window starts: the question
// naming them, the recovered files in the playlist, "no" asking again next
// time, and a recovery that fails.
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <filesystem>

#include "dialog_fixture.h"
#include "record/wav_header.h"
#include "support/wav_file.h"

namespace {

const char kKeptName[] = "kestrune_record.녹음중-20240501-142530.wav";
const char kRecoveredName[] = "kestrune_record.복구됨-20240501-142530.wav";

class KeptRecordingsWindow : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        RecordPath = TempPath("kestrune_record.wav");
        kept = TempPath(kKeptName);
        // Killed 1.5 s into a recording: the header still says 1 s.
        const auto header = MakeWavHeader(MakeWaveFormat({2, 16, 44100}), 176400, false);
        std::string bytes(header.begin(), header.end());
        for (std::size_t i = 0; i < 264600 + 2; ++i)
            bytes.push_back(static_cast<char>(i * 3));
        WriteFile(kept, bytes);
    }

    std::string kept;
};

TEST_F(KeptRecordingsWindow, YesRecoversIntoThePlaylist)
{
    question.answers = {true};
    dialog->OfferKeptRecordings();

    ASSERT_EQ(question.questions.size(), 1u);
    const std::string& text = question.questions[0];
    EXPECT_EQ(text.rfind("녹음 도중에 끝나지 못한 녹음 파일이 남아 있습니다.\n폴더: ", 0), 0u) << text;
    EXPECT_NE(text.find(std::string("\n    ") + kKeptName + " (0분 01초)"), std::string::npos) << text;
    EXPECT_NE(text.find("복구하여 재생 목록에 넣을까요?"), std::string::npos);

    const std::string recovered = std::filesystem::path(TempPath(kRecoveredName)).lexically_normal().string();
    ASSERT_EQ(dialog->m_Playlist->count(), 1);
    EXPECT_EQ(dialog->m_Playlist->item(0)->text(), QString::fromUtf8(kRecoveredName));
    EXPECT_EQ(dialog->m_PlaylistTable.PathAt(0), recovered);
    EXPECT_FALSE(Exists(kept));
    WavFile wav;
    std::string why;
    ASSERT_TRUE(ReadWavFile(recovered, wav, why)) << why;
    EXPECT_EQ(wav.dataBytes, 264600u);
    EXPECT_TRUE(prompt.Messages().empty());

    // Given back once: the next start finds nothing to ask about.
    dialog->OfferKeptRecordings();
    EXPECT_EQ(question.questions.size(), 1u);
}

TEST_F(KeptRecordingsWindow, NoLeavesThemAndAsksAgainNextTime)
{
    const auto before = std::filesystem::file_size(kept);
    question.answers = {false};
    dialog->OfferKeptRecordings();
    EXPECT_EQ(question.questions.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(kept), before);
    EXPECT_EQ(dialog->m_Playlist->count(), 0);

    dialog->OfferKeptRecordings();
    EXPECT_EQ(question.questions.size(), 2u);
}

// Another window takes the file while the question is open: the recovery
// that fails is named with its reason, the others go on.
TEST_F(KeptRecordingsWindow, AFailedRecoveryIsNamed)
{
    question.answers = {true};
    question.onAsk = [this](const std::string&) { std::remove(kept.c_str()); };
    dialog->OfferKeptRecordings();
    EXPECT_EQ(prompt.Messages(), std::vector<std::string>{std::string("다음 녹음 파일을 복구하지 못했습니다:\n    ") + kKeptName +
                                                         ": 파일이 없어졌습니다."});
    EXPECT_EQ(dialog->m_Playlist->count(), 0);
}

// A recording started in a chosen folder puts that folder on the list; a
// later window whose recording file is elsewhere still offers what a crash
// left there.
TEST_F(KeptRecordingsWindow, RecordingsLeftInARememberedFolderAreOffered)
{
    const std::string folders = TempPath("config/recording-folders");
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("elsewhere")));
    MainPorts ports = Ports();
    ports.recordingFoldersFile = folders;
    dialog.reset();  // one recorder on the capture port at a time
    dialog = std::make_unique<MainDialog>(ports);
    dialog->Item<QPushButton>(1000)->click();
    ASSERT_EQ(dialog->m_Recorder.active, 1);
    dialog->Item<QPushButton>(1001)->click();

    RecordPath = TempPath("elsewhere/kestrune_record.wav");
    dialog.reset();
    dialog = std::make_unique<MainDialog>(ports);
    question.answers = {true};
    dialog->OfferKeptRecordings();
    ASSERT_EQ(question.questions.size(), 1u);
    EXPECT_NE(question.questions[0].find(dir.path().toStdString()), std::string::npos) << question.questions[0];
    EXPECT_EQ(dialog->m_Playlist->count(), 1);
    EXPECT_FALSE(Exists(kept));
}

// Started the way the application starts it, the window asks once it runs.
TEST_F(KeptRecordingsWindow, AskedWhenTheWindowRuns)
{
    bool shownWhenAsked = false;
    question.onAsk = [this, &shownWhenAsked](const std::string&) {
        shownWhenAsked = dialog->isVisible();
        QTimer::singleShot(0, dialog.get(), [this] { dialog->reject(); });
    };
    question.answers = {true};
    dialog->DoModal();
    EXPECT_EQ(question.questions.size(), 1u);
    EXPECT_TRUE(shownWhenAsked);
    EXPECT_EQ(dialog->m_Playlist->count(), 1);
}

}  // namespace
