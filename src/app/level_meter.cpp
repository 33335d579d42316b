#include "app/level_meter.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr int kClipMarkWidth = 5;
const QColor kTrack(48, 48, 72);
const QColor kLow(0, 200, 60);       // below -12 dB
const QColor kHigh(240, 210, 0);     // -12 to -3 dB
const QColor kTop(255, 90, 0);       // above -3 dB
const QColor kHold(255, 255, 255);
const QColor kClipLit(255, 0, 0);
const QColor kClipDark(90, 30, 40);

}  // namespace

LevelMeter::LevelMeter(QWidget* parent)
    : QWidget(parent), m_Timer(new QTimer(this)), m_Now([] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
              .count();
      })
{
    m_Timer->setSingleShot(true);
    m_Timer->setInterval(StepMs);
    connect(m_Timer, &QTimer::timeout, this, &LevelMeter::Update);
    // Clicks fall through to the window (dragging it), as on any free spot.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

LevelMeter::~LevelMeter()
{
    // No wake may reach a meter that is gone.
    if (m_Capture != nullptr)
        m_Capture->WatchLevels(m_Id, nullptr);
}

float LevelMeter::PeakDb(float peak)
{
    if (!(peak > 0.0f))
        return FloorDb;
    return std::clamp(20.0f * std::log10(peak), FloorDb, 0.0f);
}

void LevelMeter::SetClock(std::function<std::int64_t()> nowMs)
{
    m_Now = std::move(nowMs);
}

void LevelMeter::Start(CapturePort& capture, CaptureDeviceId id, std::function<bool()> recording)
{
    Stop();
    m_Capture = &capture;
    m_Id = id;
    m_Recording = std::move(recording);
    m_Painted = PictureOf(m_Shown, 0);
    if (!Watch()) {
        m_Capture = nullptr;
        return;
    }
    m_Window = window();
    m_Window->installEventFilter(this);
    show();
}

bool LevelMeter::Watch()
{
    // The blocks wake it through the event loop: the capture's thread only
    // posts, the update runs on the window's.
    m_Watching = m_Capture->WatchLevels(m_Id, [this] {
        QMetaObject::invokeMethod(this, [this] { Update(); }, Qt::QueuedConnection);
    });
    return m_Watching;
}

bool LevelMeter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_Window && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Hide ||
                                event->type() == QEvent::Show))
        FollowWindow();
    return QWidget::eventFilter(watched, event);
}

void LevelMeter::FollowWindow()
{
    if (m_Capture == nullptr)
        return;
    const bool seen = m_Window->isVisible() && !m_Window->isMinimized();
    if (seen == m_Watching)
        return;
    if (!seen) {
        m_Capture->WatchLevels(m_Id, nullptr);
        m_Watching = false;
        m_Timer->stop();
        return;
    }
    // Back in sight: the picture moves on to now (or finds the recording
    // over).
    if (!Watch()) {
        Stop();
        return;
    }
    Update();
}

void LevelMeter::Stop()
{
    m_Timer->stop();
    if (m_Capture != nullptr)
        m_Capture->WatchLevels(m_Id, nullptr);
    if (m_Window != nullptr)
        m_Window->removeEventFilter(this);
    m_Window = nullptr;
    m_Watching = false;
    m_Capture = nullptr;
    m_Id = 0;
    m_Recording = nullptr;
    m_Shown = {};
    m_Channels = 0;
    m_Updated = false;
    m_Resting = false;
    hide();
}

bool LevelMeter::Stepping() const
{
    return m_Timer->isActive();
}

void LevelMeter::Update()
{
    InputLevelReading reading;
    // A wake posted before the window went out of sight finds it unwatched.
    if (m_Capture == nullptr || !m_Watching)
        return;
    if ((m_Recording && !m_Recording()) || !m_Capture->TakeLevels(m_Id, reading)) {
        Stop();
        return;
    }
    const std::int64_t now = m_Now();
    if (m_Resting) {
        // Blocks of the resting level came all along, unseen: the bars start
        // to fall, and the marks to count their time, from this one.
        m_LastMs = now;
        for (Shown& s : m_Shown)
            s.holdUntil = now + HoldMs;
    }
    // How far the bars fall is a matter of time, however often blocks come.
    const float seconds = m_Updated ? static_cast<float>(std::max<std::int64_t>(0, now - m_LastMs)) / 1000.0f : 0.0f;
    m_LastMs = now;
    m_Updated = true;
    m_Channels = std::min(reading.channels, static_cast<int>(m_Shown.size()));
    for (int c = 0; c < m_Channels; ++c) {
        Shown& s = m_Shown[Index(c)];
        const float db = PeakDb(reading.peak[Index(c)]);
        s.readingDb = db;
        // Up at once, down slowly: a short peak stays visible.
        s.barDb = std::max(db, std::max(FloorDb, s.barDb - FallDbPerSecond * seconds));
        if (db >= s.holdDb) {
            s.holdDb = db;
            s.holdUntil = now + HoldMs;
        }
        // Its second over, the mark goes down with the bar.
        if (now >= s.holdUntil)
            s.holdDb = s.barDb;
        if (reading.clipped[Index(c)])
            s.clipUntil = now + ClipMs;
    }
    // A steady level (a held note, silence) costs no painting.
    const Picture picture = PictureOf(m_Shown, now);
    if (picture != m_Painted) {
        m_Painted = picture;
        update();
    }
    // At rest, only blocks that change the picture wake it; while it moves,
    // every block does, and a timer stands in for blocks that do not come.
    m_Resting = picture == RestingPicture();
    if (m_Resting) {
        m_Capture->SetQuietBand(m_Id, QuietBand());
        m_Timer->stop();
    } else {
        m_Capture->SetQuietBand(m_Id, LevelBand{});
        m_Timer->start();
    }
}

int LevelMeter::XFor(float db) const
{
    const int trackWidth = std::max(0, width() - kClipMarkWidth - 1);
    return static_cast<int>(std::lround((db - FloorDb) / -FloorDb * static_cast<float>(trackWidth)));
}

float LevelMeter::DbForX(float x) const
{
    const int trackWidth = std::max(1, width() - kClipMarkWidth - 1);
    return FloorDb + x / static_cast<float>(trackWidth) * -FloorDb;
}

LevelMeter::Picture LevelMeter::PictureOf(const std::array<Shown, 2>& shown, std::int64_t at) const
{
    Picture picture{m_Channels};
    for (std::size_t c = 0; c < shown.size(); ++c) {
        picture[1 + 3 * c] = XFor(shown[c].barDb);
        picture[2 + 3 * c] = shown[c].holdDb > FloorDb ? XFor(shown[c].holdDb) : -1;
        picture[3 + 3 * c] = shown[c].clipUntil > at ? 1 : 0;
    }
    return picture;
}

LevelMeter::Picture LevelMeter::RestingPicture() const
{
    std::array<Shown, 2> resting = m_Shown;
    for (Shown& s : resting) {
        s.barDb = s.readingDb;
        s.holdDb = s.readingDb;
        s.clipUntil = 0;
    }
    return PictureOf(resting, m_LastMs);
}

LevelBand LevelMeter::QuietBand() const
{
    LevelBand band;
    band.set = true;
    band.high.fill(1.0f);
    for (int c = 0; c < m_Channels; ++c) {
        const auto i = Index(c);
        // The levels of the bar's pixel, a little inside its edges.
        const int x = XFor(m_Shown[i].barDb);
        const float low = DbForX(static_cast<float>(x) - 0.45f);
        const float high = DbForX(static_cast<float>(x) + 0.45f);
        band.low[i] = x == 0 ? 0.0f : std::pow(10.0f, low / 20.0f);
        band.high[i] = high >= 0.0f ? 1.0f : std::pow(10.0f, high / 20.0f);
    }
    return band;
}

void LevelMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int trackWidth = std::max(0, width() - kClipMarkWidth - 1);
    const int rows = std::max(1, m_Channels);
    const int rowHeight = rows == 1 ? height() : (height() - 1) / 2;
    auto xFor = [this](float db) { return XFor(db); };
    for (int c = 0; c < rows; ++c) {
        const int y = c == 0 ? 0 : height() - rowHeight;
        const Shown& s = m_Shown[Index(c)];
        const bool clipLit = s.clipUntil > m_LastMs;
        p.fillRect(0, y, trackWidth, rowHeight, kTrack);
        const int bar = xFor(s.barDb);
        const int low = xFor(-12.0f);
        const int high = xFor(-3.0f);
        p.fillRect(0, y, std::min(bar, low), rowHeight, kLow);
        if (bar > low)
            p.fillRect(low, y, std::min(bar, high) - low, rowHeight, kHigh);
        if (bar > high)
            p.fillRect(high, y, bar - high, rowHeight, kTop);
        if (s.holdDb > FloorDb) {
            const int hold = std::clamp(xFor(s.holdDb) - 2, 0, std::max(0, trackWidth - 2));
            p.fillRect(hold, y, 2, rowHeight, kHold);
        }
        p.fillRect(width() - kClipMarkWidth, y, kClipMarkWidth, rowHeight,
                   clipLit ? kClipLit : kClipDark);
    }
}
