#include "app/main_dialog.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWindow>

#include "app/accessibility.h"
#include "app/app_values.h"
#include "app/artwork.h"
#include "app/c_number.h"
#include "app/control_colours.h"
#include "app/control_factory.h"
#include "app/dialog_template.h"
#include "app/playlist_ctrl.h"
#include "common/build_settings.h"
#include "mixer/mixer_fader.h"
#include "mixer/mixer_switch.h"
#include "widgets/bitmap_button.h"
#include "widgets/color_button.h"
#include "widgets/control_id.h"
#include "widgets/trackbar_notifier.h"
#include "widgets/wheel_lock_slider.h"

namespace {

constexpr COLORREF kBrushColor = 0x00F8ABA9;
constexpr COLORREF kButtonFace = 0x00FFFFFF;
constexpr COLORREF kButtonText = 0x00804000;
constexpr COLORREF kButtonDisabledText = 0x00000080;
constexpr int kButtonBevel = 2;

constexpr int kStatusTimerMs = 1000;
constexpr QPoint kStartPosition(120, 100);

}  // namespace

MainDialog::MainDialog(const MainPorts& ports, QWidget* parent)
    : QDialog(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_Recorder(*ports.capture, *ports.clock, *this, *ports.prompt, RecordPath, RecordFormat),
      m_PlaylistTable(*this),
      m_Ports(ports),
      m_CpuMeter(*ports.cpuSamples)
{
    m_hIcon = LoadIconResource(kIconMainWindow);
    CreateControls();
    CreateLevelMeter();
    CreatePlayer();
    ConnectHandlers();
    // Enter and Esc are taken before any control of this window sees them.
    qApp->installEventFilter(this);
    OnInitDialog();
}

MainDialog::~MainDialog()
{
    // A window destroyed without being closed (the event loop ended under
    // it) still saves its recording.
    m_Recorder.SaveBeforeClose();
    // The video window leaves the picture area while both still exist.
    m_VideoGraph->ReleaseGraph();
    m_StatusTimer->stop();
    ClosePlayerPrompt();
}

int MainDialog::DoModal()
{
    // Once the window shows: a question about recordings left behind comes over it.
    QTimer::singleShot(0, this, &MainDialog::OfferKeptRecordings);
    // Not exec(): it would mark the window modal to no parent, and window
    // managers then treat it as a dialog of nothing. An ordinary top-level
    // window runs until it is closed.
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    loop.exec();
    return result();
}

void MainDialog::done(int result)
{
    m_Recorder.SaveBeforeClose();
    QDialog::done(result);
}

void MainDialog::CreateControls()
{
    const DialogTemplate& t = MainDialogTemplate();
    setWindowTitle(QString::fromUtf8(t.caption));
    setFont(TemplateFont(t));
    setFixedSize(DialogUnitsToPixelsX(t.cx), DialogUnitsToPixelsY(t.cy));
    for (const ControlSpec& spec : t.controls)
        CreateControl(spec, this);
    MakeAccessible(this);
}

QWidget* MainDialog::Control(int id) const
{
    return FindControl(this, id);
}

void MainDialog::EnableControl(int id, bool enable)
{
    if (QWidget* control = Control(id))
        control->setEnabled(enable);
}

void MainDialog::InsertItem(int index, const std::string& displayName)
{
    m_Playlist->insertItem(index, QFile::decodeName(QByteArray::fromStdString(displayName)));
    emit playlistChanged();
}

void MainDialog::DeleteItem(int index)
{
    delete m_Playlist->takeItem(index);
    emit playlistChanged();
}

void MainDialog::DoDataExchange()
{
    if (!m_Attached) {
        m_Playlist = Item<CPlaylistCtrl>(1040);
        m_Logo = Item<BitmapButton>(1016);
        m_SystemVolume = Item<CMixerFader>(1033);
        m_VideoFrame = Item<QFrame>(1056);
        m_Attached = true;
    }
    const struct {
        int id;
        int value;
    } checks[] = {{1002, m_Mono},    {1003, m_Stereo},  {1005, m_Bits8},   {1006, m_Bits16},
                  {1004, m_Rate44k}, {1007, m_Rate22k}, {1008, m_Rate11k}, {1044, m_RepeatOne}};
    for (const auto& check : checks)
        if (auto* box = Item<QCheckBox>(check.id))
            box->setChecked(check.value != 0);
    ShowPlayerHalf(this, PlayerPanelShown == 1);
}

void MainDialog::SetupColorButtons()
{
    const struct {
        int id;
        CColorButton** member;
    } buttons[] = {{1000, &m_RecordStart}, {1001, &m_RecordStop},  {1055, &m_RecordPause}, {1012, &m_GuideLink},
                   {1011, &m_ChooseFile},  {1027, &m_DeleteFile},  {1010, &m_ToOgg},       {1015, &m_DeleteWav},
                   {1057, &m_VideoBigger}, {1058, &m_VideoSmaller}, {1041, &m_OpenFiles},  {1046, &m_ClearList},
                   {1042, &m_PlayPause}};
    for (const auto& b : buttons)
        SetupButton(*b.member, b.id, this, kButtonFace, kButtonText, kButtonDisabledText, kButtonBevel);
}

bool MainDialog::OnInitDialog()
{
    DoDataExchange();
    setWindowIcon(m_hIcon);
    SetPlaylistColours(m_Playlist);
    if (m_Logo != nullptr)
        m_Logo->LoadBitmaps(LoadBitmapResource(kBitmapLogo));
    SetupColorButtons();
    m_Brush = FromColorRef(kBrushColor);
    ApplyControlColours(this, m_Brush);

    EncodeQuality = 3.5f;
    setWindowTitle(QStringLiteral("  Parlando(") + QString::fromUtf8(HomePageAddress) + QLatin1Char(')'));

    m_QualitySlider = Item<CWheelLockSlider>(1026);
    m_SeekSlider = Item<CWheelLockSlider>(1045);
    // Page steps of a fifth of the range, as the platform's slider had.
    m_QualitySlider->setRange(0, 10);
    m_QualitySlider->setPageStep(2);
    m_QualitySlider->setValue(TruncatedPosition(EncodeQuality));
    m_SeekSlider->setRange(0, 100);
    m_SeekSlider->setPageStep(20);

    // Raises the quality-text handler: the quality in effect becomes 3.0.
    Item<QLineEdit>(1022)->setText(QString::asprintf(" %2.2f", 3.0));
    Item<QLineEdit>(1062)->setText(QString::asprintf("   %d", 5));
    Item<QLineEdit>(1063)->setText(QString::asprintf("   %d", 0));

    // The mixer bindings, in this order. One that fails leaves its control disabled.
    m_RecordVolume = Item<CMixerFader>(1032);
    m_RecordVolume->SetMixerPort(m_Ports.mixer);
    m_RecordVolume->Init(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERLINE_COMPONENTTYPE_SRC_ANALOG,
                         MIXERCONTROL_CONTROLTYPE_VOLUME, CMixerFader::MAIN);
    m_SystemVolume->SetMixerPort(m_Ports.mixer);
    m_SystemVolume->Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME,
                         CMixerFader::MAIN);
    m_MicMute = Item<CMixerSwitch>(1013);
    m_MicMute->SetMixerPort(m_Ports.mixer);
    m_MicMute->Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
                    MIXERCONTROL_CONTROLTYPE_MUTE, 0);
    m_SoundMute = Item<CMixerSwitch>(1034);
    m_SoundMute->SetMixerPort(m_Ports.mixer);
    m_SoundMute->Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE_LINE, MIXERCONTROL_CONTROLTYPE_MUTE, 0);

    // Start narrow: the player half is hidden (PlayerPanelShown stays 0).
    const int narrowWidth = width() - kPlayerHalfWidth;
    DoDataExchange();
    setFixedSize(narrowWidth, height());
    move(kStartPosition);

    EnableControl(1055, false);  // no recording to pause yet

    m_StatusTimer = new QTimer(this);
    m_StatusTimer->setInterval(kStatusTimerMs);
    connect(m_StatusTimer, &QTimer::timeout, this, &MainDialog::OnTimer);
    m_StatusTimer->start();
    return true;
}

bool MainDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->window() == this) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Neither may close the window or press a button.
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MainDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MainDialog::mousePressEvent(QMouseEvent* event)
{
    // A press on a free spot of the window (controls take their own) moves it
    // like a press on the title bar.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        if (windowHandle() != nullptr && windowHandle()->startSystemMove())
            return;
        m_Dragging = true;
        m_DragOffset = event->globalPosition().toPoint() - pos();
        return;
    }
    QDialog::mousePressEvent(event);
}

void MainDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_Dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_DragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void MainDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_Dragging && event->button() == Qt::LeftButton) {
        m_Dragging = false;
        event->accept();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}
