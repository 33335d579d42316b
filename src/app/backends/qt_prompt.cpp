#include "app/backends/qt_prompt.h"

#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <future>
#include <memory>

namespace {

// The worker's side of one box: released once, when the box closes or goes away.
struct Waiter {
    std::promise<void> closed;
    bool released = false;
    void Release()
    {
        if (!released) {
            released = true;
            closed.set_value();
        }
    }
};

QMessageBox* NewBox(const std::string& text, QWidget* owner)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromUtf8(kPromptTitle), QString::fromStdString(text),
                                QMessageBox::Ok, owner);
    // Paths go into the text: never taken for markup.
    box->setTextFormat(Qt::PlainText);
    // Qt's own caption would be English without its translations.
    box->button(QMessageBox::Ok)->setText(QStringLiteral("확인"));
    return box;
}

}  // namespace

QtPrompt::QtPrompt(QObject* parent) : QObject(parent) {}

void QtPrompt::ShowMessage(const std::string& text)
{
    if (QThread::currentThread() == thread()) {
        // A blocking call into our own thread would wait for itself.
        std::unique_ptr<QMessageBox> box(NewBox(text, m_Owner));
        box->exec();
        return;
    }

    auto waiter = std::make_shared<Waiter>();
    std::future<void> closed = waiter->closed.get_future();
    QMetaObject::invokeMethod(
        this,
        [this, text, waiter] {
            QMessageBox* box = NewBox(text, m_Owner);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::NonModal);
            connect(box, &QDialog::finished, box, [waiter] { waiter->Release(); });
            connect(box, &QObject::destroyed, this, [waiter] { waiter->Release(); });
            box->show();
        },
        Qt::QueuedConnection);
    // Should this object go before the box is shown, the pending call is
    // dropped with its promise, and the broken promise ends the wait too.
    closed.wait();
}
