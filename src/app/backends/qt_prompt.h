#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "common/prompt.h"

// Message boxes with one OK button, shown over the main window. A call on the
// window's thread shows a modal box and returns when it is closed. A call
// from a worker hands the box to the window's thread and waits there until
// the user has closed it; the box does not block the window, which keeps
// working meanwhile.
class QtPrompt : public QObject, public Prompt {
    Q_OBJECT
public:
    // Create it on the window's thread.
    explicit QtPrompt(QObject* parent = nullptr);

    // The window the boxes appear over; none before it is set.
    void SetOwner(QWidget* window) { m_Owner = window; }

    void ShowMessage(const std::string& text) override;

private:
    QPointer<QWidget> m_Owner;
};

// Title of every message box.
inline constexpr char kPromptTitle[] = "Parlando";
