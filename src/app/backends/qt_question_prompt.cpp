#include "app/backends/qt_question_prompt.h"

#include <QMessageBox>
#include <QPushButton>

#include "app/backends/qt_prompt.h"

bool QtQuestionPrompt::AskYesNo(const std::string& text)
{
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(kPromptTitle), QString::fromStdString(text),
                    QMessageBox::NoButton, m_Owner);
    // File names go into the text: never taken for markup.
    box.setTextFormat(Qt::PlainText);
    // Korean captions: Qt's own would be English without its translations.
    QPushButton* yes = box.addButton(QStringLiteral("예"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("아니요"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}
