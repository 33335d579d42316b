#pragma once

#include <QPointer>
#include <QWidget>

#include "app/question_prompt.h"

// A modal QMessageBox with the buttons "예" and "아니요", over the main window.
class QtQuestionPrompt final : public QuestionPrompt {
public:
    // The window the questions appear over; none before it is set.
    void SetOwner(QWidget* window) { m_Owner = window; }

    bool AskYesNo(const std::string& text) override;

private:
    QPointer<QWidget> m_Owner;
};
