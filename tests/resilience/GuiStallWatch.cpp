#include "GuiStallWatch.h"

namespace {
// Short against the 100 ms a user notices, long enough not to load the loop itself.
constexpr int kTickMs = 15;
}  // namespace

GuiStallWatch::GuiStallWatch(QObject* parent) : QObject(parent) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &GuiStallWatch::tick);
}

void GuiStallWatch::start() {
    m_longestGapMs = 0;
    m_sinceLastTick.start();
    m_timer.start();
}

void GuiStallWatch::stop() {
    tick();
    m_timer.stop();
}

void GuiStallWatch::tick() {
    // The whole gap is kept, tick interval included, so the bound a test checks is a safe one.
    m_longestGapMs = qMax(m_longestGapMs, m_sinceLastTick.restart());
}
