#include "ui/Timer.h"

#include <QCoreApplication>
#include <QTimer>
#include <cmath>

namespace ui {

void scheduledTimer(double intervalSeconds, std::function<void()> action, bool repeats) {
    auto* timer = new QTimer(QCoreApplication::instance());  // owned by the application
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(static_cast<int>(std::lround(intervalSeconds * 1000.0)));
    timer->setSingleShot(!repeats);
    QObject::connect(timer, &QTimer::timeout, timer, [action = std::move(action)] { action(); });
    timer->start();
}

}  // namespace ui
