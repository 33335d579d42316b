// The real platform services of the window: message box, save- and open-file dialogs,
// web links, and the environment the app prepares.
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "app/backends/file_filter.h"
#include "app/backends/qt_file_chooser.h"
#include "app/backends/qt_prompt.h"
#include "app/backends/qt_url_opener.h"
#include "app/composition_root.h"

namespace {

// Returns the first visible top-level message box, or null. The worker's box is not modal, so
// QApplication::activeModalWidget() would not find it.
QMessageBox* OpenMessageBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

// Runs `step` on the event loop every 20 ms until it returns true.
void Poll(std::function<bool()> step)
{
    // The timer has no parent and deletes itself only once `step` returns true, so each Poll keeps
    // firing until its step succeeds.
    auto* timer = new QTimer;
    // The timer is also the connection's context, so the connection dies with it. `step` is copied
    // because Poll returns before the first tick, while the steps capture test locals by
    // reference.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        if (step())
            timer->deleteLater();
    });
    timer->start(20);
}

// When ShowMessage is called off the window's thread, it blocks its caller until OK is clicked.
// The box itself is non-modal and parented to the owner, so the window stays usable.
TEST(QtPrompt, WorkerWaitsForOkWhileTheWindowKeepsWorking)
{
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QtPrompt prompt;
    prompt.SetOwner(&window);

    std::atomic<bool> returned{false};
    // The worker calls ShowMessage while this thread keeps the event loop turning through qWaitFor
    // and qWait; the box can only appear while events are processed here.
    std::thread worker([&] {
        prompt.ShowMessage("에러, 지원하지 않는 포맷입니다.");
        returned = true;
    });
    QMessageBox* box = nullptr;
    // qWaitFor processes events for up to 5000 ms. The assignment inside the lambda keeps the box
    // found for the checks below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = OpenMessageBox()) != nullptr; }, 5000));
    EXPECT_EQ(box->text(), QStringLiteral("에러, 지원하지 않는 포맷입니다."));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Parlando"));
    EXPECT_EQ(box->parentWidget(), &window) << "shown over the window";
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QStringLiteral("확인"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_FALSE(returned.load());

    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing blocks the window's input";
    // After 50 ms of processed events, a worker still blocked shows it waits on the button, not on
    // a timeout.
    QTest::qWait(50);
    EXPECT_FALSE(returned.load()) << "the worker waits for OK";

    // The click releases the worker. It is joined only after `returned` is seen, and a std::thread
    // destroyed while still joinable would call std::terminate.
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 5000));
    worker.join();
}

// On the window's own thread the box is modal and runs its own loop. The Poll must be armed before
// ShowMessage, because that call returns only after the box is dismissed.
TEST(QtPrompt, CallOnTheWindowThreadShowsAModalBoxDirectly)
{
    QtPrompt prompt;
    QString seen;
    bool modal = false;
    Poll([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return false;
        seen = box->text();
        modal = box->isModal();
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    prompt.ShowMessage("이미 변환 중입니다. 변환이 끝난 뒤에 다시 눌러 주세요.");
    EXPECT_EQ(seen, QStringLiteral("이미 변환 중입니다. 변환이 끝난 뒤에 다시 눌러 주세요."));
    EXPECT_TRUE(modal);
}

// Each "description|patterns" pair up to "||" becomes "description (patterns)": ";" turns into a
// space and "*.*" into "*". For example, "Sound|*.wav;*.aif||" gives "Sound (*.wav *.aif)", and an
// empty string gives no filters.
TEST(FileFilter, DesignFilterGivesTwoEntriesShowingTheirDescriptions)
{
    EXPECT_EQ(NameFiltersFrom(QStringLiteral("파일 이름을 적어주세요.(*.wav)|*.wav|All Files(*.*)|*.*||")),
              QStringList({QStringLiteral("파일 이름을 적어주세요.(*.wav) (*.wav)"), QStringLiteral("All Files(*.*) (*)")}));
    EXPECT_EQ(NameFiltersFrom(QStringLiteral("Sound|*.wav;*.aif||")), QStringList({QStringLiteral("Sound (*.wav *.aif)")}));
    EXPECT_TRUE(NameFiltersFrom(QString()).isEmpty());
}

// Types `name` into the dialog's file name field, as a user would.
void TypeName(QFileDialog* dialog, const QString& name)
{
    // ASSERT_NE inside this void helper returns from the helper only; the calling test goes on.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

// Each test gets a fresh temporary folder and chooser. The options give "wav" as the default
// extension and the two-entry filter checked above.
class SaveDialog : public ::testing::Test {
protected:
    SaveFileOptions options{QStringLiteral("wav"),
                            QStringLiteral("파일 이름을 적어주세요.(*.wav)|*.wav|All Files(*.*)|*.*||"), true};
    QTemporaryDir dir;
    QtFileChooser chooser;
};

TEST_F(SaveDialog, ConfirmedNameGetsTheDefaultExtensionAndAFullPath)
{
    QStringList shownFilters;
    QString suffix;
    bool confirmsOverwrite = false;
    // ChooseSaveFile runs the dialog modally and returns only after accept or reject, so the
    // inspecting step is queued first.
    Poll([&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return false;
        if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
            for (int i = 0; i < combo->count(); ++i)
                shownFilters << combo->itemText(i);
        suffix = dialog->defaultSuffix();
        confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        EXPECT_TRUE(dialog->parentWidget() == nullptr);
        TypeName(dialog, dir.filePath(QStringLiteral("take1")));
        // QFileDialog::accept is virtual, so calling it through QDialog still runs the file
        // dialog's own accept. That is where the default suffix is added and the overwrite
        // question is asked.
        static_cast<QDialog*>(dialog)->accept();  // as the Save button does
        return true;
    });
    // The preset value shows whether ChooseSaveFile writes the path; the cancel test relies on it
    // staying untouched.
    QString path = QStringLiteral("unchanged");
    ASSERT_TRUE(chooser.ChooseSaveFile(options, &path));
    // "take1" has no extension, so the default suffix turns it into "take1.wav", with the folder
    // kept in the full path.
    EXPECT_EQ(path, dir.filePath(QStringLiteral("take1.wav")));
    EXPECT_EQ(shownFilters, QStringList({QStringLiteral("파일 이름을 적어주세요.(*.wav)"), QStringLiteral("All Files(*.*)")}));
    EXPECT_EQ(suffix, QStringLiteral("wav"));
    EXPECT_TRUE(confirmsOverwrite);
}

TEST_F(SaveDialog, CancelLeavesThePathAlone)
{
    Poll([&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return false;
        dialog->reject();
        return true;
    });
    QString path = QStringLiteral("unchanged");
    EXPECT_FALSE(chooser.ChooseSaveFile(options, &path));
    EXPECT_EQ(path, QStringLiteral("unchanged"));
}

TEST_F(SaveDialog, ExistingFileIsAcceptedOnlyAfterTheQuestion)
{
    // An existing file makes accept() ask before overwriting.
    std::ofstream(dir.filePath(QStringLiteral("old.wav")).toStdString()) << "x";
    bool asked = false;
    Poll([&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return false;
        // The question runs inside accept(); a timer never fires inside its own slot, so use another.
        Poll([&] {
            // The overwrite question is a modal box opened from inside accept's nested loop.
            auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (question == nullptr)
                return false;
            asked = true;
            // Answering Yes lets accept() finish, so ChooseSaveFile returns the existing file's
            // path.
            question->button(QMessageBox::Yes)->click();
            return true;
        });
        TypeName(dialog, dir.filePath(QStringLiteral("old.wav")));
        static_cast<QDialog*>(dialog)->accept();  // as the Save button does
        return true;
    });
    QString path;
    ASSERT_TRUE(chooser.ChooseSaveFile(options, &path));
    EXPECT_TRUE(asked);
    EXPECT_EQ(path, dir.filePath(QStringLiteral("old.wav")));
}

TEST(OpenDialog, TypedNamesComeBackInTheirOrderWhateverTheFilter)
{
    QTemporaryDir dir;
    // The files must exist because the dialog is in ExistingFiles mode. "a.wav" matches none of
    // the filter's patterns, yet a typed name is still accepted.
    for (const char* name : {"b.ogg", "a.wav"})
        std::ofstream(dir.filePath(QString::fromUtf8(name)).toStdString()) << "x";
    const OpenFileOptions options{
        QStringLiteral("*.mpg,*.mpeg,*.avi,*.wmv,*.asf,*.ogg|*.mpg;*.mpeg;*.avi;*.wmv;*.asf;*.ogg||"), true};
    QStringList shownFilters;
    bool multi = false;
    Poll([&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return false;
        if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
            for (int i = 0; i < combo->count(); ++i)
                shownFilters << combo->itemText(i);
        multi = dialog->fileMode() == QFileDialog::ExistingFiles;
        EXPECT_TRUE(dialog->parentWidget() == nullptr);
        // Typed names are relative, so the dialog is pointed at the temporary folder.
        dialog->setDirectory(dir.path());
        // Quoted, space-separated names select several files; they come back in typed order,
        // "b.ogg" before "a.wav".
        TypeName(dialog, QStringLiteral("\"b.ogg\" \"a.wav\""));
        static_cast<QDialog*>(dialog)->accept();  // as the Open button does
        return true;
    });
    QtFileChooser chooser;
    QStringList paths;
    ASSERT_TRUE(chooser.ChooseOpenFiles(options, &paths));
    EXPECT_EQ(paths, QStringList({dir.filePath(QStringLiteral("b.ogg")), dir.filePath(QStringLiteral("a.wav"))}));
    EXPECT_EQ(shownFilters, QStringList{QStringLiteral("*.mpg,*.mpeg,*.avi,*.wmv,*.asf,*.ogg")});
    EXPECT_TRUE(multi);
}

TEST(OpenDialog, CancelLeavesThePathsAlone)
{
    Poll([&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return false;
        dialog->reject();
        return true;
    });
    QtFileChooser chooser;
    QStringList paths{QStringLiteral("unchanged")};
    EXPECT_FALSE(chooser.ChooseOpenFiles(OpenFileOptions{QStringLiteral("All|*.*||"), true}, &paths));
    EXPECT_EQ(paths, QStringList{QStringLiteral("unchanged")});
}

// QDesktopServices calls the handler's "open" by name through the meta-object, so it must be a
// slot. Q_OBJECT here is why the generated .moc file is included at the end.
class UrlReceiver : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

TEST(QtUrlOpener, HandsTheAddressToTheDesktopsHandler)
{
    UrlReceiver receiver;
    // A handler for the "https" scheme catches the call, so nothing is launched. It is removed
    // before the assertions, so a failure cannot leave it pointing at the destroyed receiver.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &receiver, "open");
    QtUrlOpener opener;
    opener.OpenUrl(QStringLiteral("https://parlando.example.org/guide/recording.html"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(receiver.urls.size(), 1);
    EXPECT_EQ(receiver.urls[0], QUrl(QStringLiteral("https://parlando.example.org/guide/recording.html")));
}

TEST(PrepareEnvironment, ChoosesFfmpegUnlessTheUserChose)
{
    // The user's own setting is saved and put back at the end.
    const QByteArray saved = qgetenv("QT_MEDIA_BACKEND");
    qunsetenv("QT_MEDIA_BACKEND");
    // With the variable unset, PrepareEnvironment sets it to "ffmpeg"; the second call shows an
    // existing value is kept.
    PrepareEnvironment();
    EXPECT_EQ(qgetenv("QT_MEDIA_BACKEND"), QByteArray("ffmpeg"));
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    PrepareEnvironment();
    EXPECT_EQ(qgetenv("QT_MEDIA_BACKEND"), QByteArray("gstreamer"));
    // qgetenv gives an empty array for an unset variable, so an empty saved value is restored as
    // unset.
    if (saved.isEmpty())
        qunsetenv("QT_MEDIA_BACKEND");
    else
        qputenv("QT_MEDIA_BACKEND", saved);
}

}  // namespace

#include "qt_ports_test.moc"
