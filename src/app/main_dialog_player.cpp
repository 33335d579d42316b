// The player half of the window: the playlist's list and its commands, and
// the transport's buttons, each routed to the playlist or the transport.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFrame>
#include <QMessageBox>
#include <QPushButton>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/file_chooser.h"
#include "app/main_dialog.h"
#include "app/playlist_ctrl.h"
#include "app/playlist_input.h"
#include "common/prompt.h"
#include "play/media_type.h"
#include "play/no_video_graph.h"

namespace {

// One filter of every ending the playlist takes: "*.mp4,*.m4v,...|*.mp4;*.m4v;...||".
QString PlayFileFilter()
{
    QStringList patterns;
    for (const std::string& ending : PlaylistEndings())
        patterns << QStringLiteral("*.") + QString::fromStdString(ending);
    return patterns.join(QLatin1Char(',')) + QLatin1Char('|') + patterns.join(QLatin1Char(';')) +
           QStringLiteral("||");
}

// Stand-ins for players the ports do not bring: nothing of theirs plays.
class NoMediaDevice final : public MediaDevice {
public:
    void Open(const std::string&) override {}
    void Play() override {}
    void Pause() override {}
    void Close() override {}
    void Seek(std::uint32_t) override {}
    std::uint32_t PositionMs() const override { return 0; }
    std::uint32_t LengthMs() const override { return 0; }
    bool IsOpen() const override { return false; }
};

class NoOggThread final : public OggThreadControl {
public:
    void StartThread() override {}
    void Pause() override {}
    void Resume() override {}
};

std::string LocalName(const QString& file)
{
    return QFile::encodeName(file).toStdString();
}

}  // namespace

void MainDialog::CreatePlayer()
{
    MediaDevice* device = m_Ports.mediaDevice;
    if (device == nullptr) {
        m_OwnMediaDevice = std::make_unique<NoMediaDevice>();
        device = m_OwnMediaDevice.get();
    }
    m_PlayerPrompt = std::make_unique<ClosablePrompt>(*m_Ports.prompt);
    if (m_Ports.makeOggPlayer)
        m_OggPlayer = m_Ports.makeOggPlayer(m_Playback, m_PlaylistTable, *m_PlayerPrompt);
    if (m_OggPlayer == nullptr)
        m_OggPlayer = std::make_unique<NoOggThread>();
    if (m_Ports.makeVideoGraph)
        m_VideoGraph = m_Ports.makeVideoGraph(Item<QFrame>(1056));
    if (m_VideoGraph == nullptr)
        m_VideoGraph = std::make_unique<NoVideoGraph>();
    m_Transport = std::make_unique<Transport>(m_Playback, m_PlaylistTable, *this, *m_OggPlayer, *device,
                                              *m_VideoGraph, *m_Ports.prompt);
    ConnectPlayer();
}

void MainDialog::ConnectPlayer()
{
    Transport* transport = m_Transport.get();
    auto* list = Item<CPlaylistCtrl>(1040);
    connect(Item<QPushButton>(1041), &QPushButton::clicked, this, &MainDialog::OnOpenFiles);
    connect(Item<QPushButton>(1042), &QPushButton::clicked, this, [transport] { transport->PlayPause(); });
    connect(Item<QCheckBox>(1044), &QCheckBox::clicked, this, &MainDialog::OnRepeatOne);
    connect(this, &MainDialog::seekRequested, this, [transport](int percent) { transport->Seek(percent); });
    connect(Item<QPushButton>(1046), &QPushButton::clicked, this, [this] { m_PlaylistTable.Clear(); });
    connect(Item<QPushButton>(1057), &QPushButton::clicked, this, [transport] { transport->Bigger(); });
    connect(Item<QPushButton>(1058), &QPushButton::clicked, this, [transport] { transport->Smaller(); });
    connect(list, &CPlaylistCtrl::listDoubleClicked, this, [transport] { transport->ActivateItem(); });
    connect(list, &CPlaylistCtrl::filesDropped, this, &MainDialog::OnDropFiles);
    connect(list, &CPlaylistCtrl::deleteKeyPressed, this, &MainDialog::OnDeleteKey);
}

void MainDialog::ClosePlayerPrompt()
{
    // The thread's box shows on this thread, so its events must flow while
    // the box is waited for; then it is closed as the window would close it.
    m_PlayerPrompt->Close([] {
        QCoreApplication::processEvents();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible())
                box->reject();
    });
}

void MainDialog::OnOpenFiles()
{
    const OpenFileOptions options{PlayFileFilter(), true};
    QStringList files;
    if (!m_Ports.fileChooser->ChooseOpenFiles(options, &files))
        return;
    // Neither type nor repetition is checked: a file of another ending
    // whose name is typed in comes in as well.
    std::vector<std::string> paths;
    for (const QString& file : files)
        paths.push_back(LocalName(file));
    AddCheckedFiles(paths);
}

void MainDialog::AddCheckedFiles(const std::vector<std::string>& paths)
{
    PlaylistInput input;
    for (const std::string& path : paths)
        CheckPlaylistFile(path, CurrentFolder(), input);
    if (!input.leftOut.empty())
        m_Ports.prompt->ShowMessage(LeftOutText(input));
    m_PlaylistTable.AddAll(input.files, *m_Ports.prompt);
}

void MainDialog::OnDropFiles(const QStringList& files)
{
    QFileIconProvider icons;
    std::vector<std::string> accepted;
    for (const QString& file : files) {
        // Every dropped file gives an icon, taken or not.
        m_Playlist->AppendIcon(icons.icon(QFileInfo(file)));
        std::string path = LocalName(file);
        if (AcceptedDropEnding(path))
            accepted.push_back(std::move(path));
    }
    AddCheckedFiles(accepted);
}

void MainDialog::OnDeleteKey()
{
    // Only the first of several selected items goes.
    const int first = m_Playlist->FirstSelectedItem();
    if (first >= 0)
        m_PlaylistTable.DeleteItem(first, m_Playback.CurrentItem);
}

void MainDialog::OnRepeatOne()
{
    m_RepeatOne = m_RepeatOne == 1 ? 0 : 1;
    DoDataExchange();
}

int MainDialog::SelectionMark() const
{
    return m_Playlist->SelectionMark();
}

void MainDialog::SetHotItem(int index)
{
    m_Playlist->SetHotItem(index);
}

void MainDialog::InvalidateWindow(bool erase)
{
    // Qt repaints a widget's background with it either way.
    static_cast<void>(erase);
    update();
}
