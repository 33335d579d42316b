#include "app/level_meter.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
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

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent), m_Timer(new QTimer(this))
{
    m_Timer->setInterval(UpdateMs);
    connect(m_Timer, &QTimer::timeout, this, &LevelMeter::Update);
    // Clicks fall through to the window (dragging it), as on any free spot.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

float LevelMeter::PeakDb(float peak)
{
    if (!(peak > 0.0f))
        return FloorDb;
    return std::clamp(20.0f * std::log10(peak), FloorDb, 0.0f);
}

void LevelMeter::Start(Source source)
{
    m_Source = std::move(source);
    m_Shown = {};
    m_Channels = 0;
    m_Painted = Picture();
    show();
    m_Timer->start();
}

void LevelMeter::Stop()
{
    m_Timer->stop();
    m_Source = nullptr;
    m_Shown = {};
    m_Channels = 0;
    hide();
}

bool LevelMeter::Running() const
{
    return m_Timer->isActive();
}

void LevelMeter::Update()
{
    InputLevelReading reading;
    if (!m_Source || !m_Source(reading)) {
        Stop();
        return;
    }
    m_Channels = std::min(reading.channels, static_cast<int>(m_Shown.size()));
    for (int c = 0; c < m_Channels; ++c) {
        Shown& s = m_Shown[Index(c)];
        const float db = PeakDb(reading.peak[Index(c)]);
        // Up at once, down slowly: a short peak stays visible.
        s.barDb = std::max(db, std::max(FloorDb, s.barDb - FallDbPerUpdate));
        if (db >= s.holdDb) {
            s.holdDb = db;
            s.holdUpdates = HoldUpdates;
        } else if (s.holdUpdates > 0) {
            --s.holdUpdates;
        }
        // Its second over, the mark goes down with the bar.
        if (s.holdUpdates == 0)
            s.holdDb = s.barDb;
        if (reading.clipped[Index(c)])
            s.clipUpdates = ClipUpdates;
        else if (s.clipUpdates > 0)
            --s.clipUpdates;
    }
    // A steady level (a held note, silence) costs no painting.
    const std::array<int, 7> picture = Picture();
    if (picture != m_Painted) {
        m_Painted = picture;
        update();
    }
}

int LevelMeter::XFor(float db) const
{
    const int trackWidth = std::max(0, width() - kClipMarkWidth - 1);
    return static_cast<int>(std::lround((db - FloorDb) / -FloorDb * static_cast<float>(trackWidth)));
}

std::array<int, 7> LevelMeter::Picture() const
{
    std::array<int, 7> picture{m_Channels};
    for (std::size_t c = 0; c < m_Shown.size(); ++c) {
        picture[1 + 3 * c] = XFor(m_Shown[c].barDb);
        picture[2 + 3 * c] = m_Shown[c].holdDb > FloorDb ? XFor(m_Shown[c].holdDb) : -1;
        picture[3 + 3 * c] = m_Shown[c].clipUpdates > 0 ? 1 : 0;
    }
    return picture;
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
                   s.clipUpdates > 0 ? kClipLit : kClipDark);
    }
}
