// The real question box and free-space reading behind the window's recovery
// offer and its time left.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/backends/qt_question_prompt.h"
#include "app/backends/statvfs_free_space.h"

namespace {

struct AnswerRow {
    const char* name;
    const char* button;  // clicked, or null to close the box with Esc
    bool yes;
};

class QtQuestionPromptTest : public ::testing::TestWithParam<AnswerRow> {};

TEST_P(QtQuestionPromptTest, AnswersWithTheButtonPressed)
{
    QWidget window;
    window.show();
    QtQuestionPrompt question;
    question.SetOwner(&window);
    QStringList captions;
    QString text;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), &window);
        text = box->text();
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        for (QAbstractButton* b : box->buttons()) {
            captions << b->text();
            if (GetParam().button != nullptr && b->text() == QString::fromUtf8(GetParam().button))
                QTimer::singleShot(0, b, &QAbstractButton::click);
        }
        if (GetParam().button == nullptr)
            QTest::keyClick(box, Qt::Key_Escape);
    });
    // A file name that looks like markup shows as it is.
    EXPECT_EQ(question.AskYesNo("복구할까요?\n<b>a.wav</b>"), GetParam().yes);
    EXPECT_EQ(text, QStringLiteral("복구할까요?\n<b>a.wav</b>"));
    captions.sort();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("아니요"), QStringLiteral("예")}));
}

INSTANTIATE_TEST_SUITE_P(Answers, QtQuestionPromptTest,
                         ::testing::Values(AnswerRow{"Yes", "예", true}, AnswerRow{"No", "아니요", false},
                                           AnswerRow{"Escape", nullptr, false}),
                         [](const ::testing::TestParamInfo<AnswerRow>& row) { return std::string(row.param.name); });

TEST(StatvfsFreeSpace, TellsWhatTheFolderOfAFileCanTake)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    StatvfsFreeSpace space;
    std::uint64_t bytes = 0;
    // The recording file need not exist yet: its folder counts.
    ASSERT_TRUE(space.FreeBytes(dir.filePath(QStringLiteral("kestrune_record.wav")).toStdString(), bytes));
    const auto expected = std::filesystem::space(dir.path().toStdString()).available;
    // Others write on the same disk meanwhile.
    EXPECT_NEAR(static_cast<double>(bytes), static_cast<double>(expected), 256.0 * 1024 * 1024);
    EXPECT_GT(bytes, 0u);
    EXPECT_FALSE(space.FreeBytes("/nonexistent-folder/x.wav", bytes));
}

}  // namespace
