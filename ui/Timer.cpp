#include "ui/Timer.h"

#include <QCoreApplication>
#include <QTimer>
#include <cmath>

#include "ui/RunLoop.h"

namespace ui {

void scheduledTimer(double intervalSeconds, std::function<void()> action, bool repeats) {
    auto* timer = new QTimer(QCoreApplication::instance());  // owned by the application
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(static_cast<int>(std::lround(intervalSeconds * 1000.0)));
    timer->setSingleShot(!repeats);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        if (inDefaultMode()) {
            action();
        } else if (timer->isSingleShot()) {
            timer->start();  // a one-shot fires once the modal stretch is over
        }
        // A repeating timer just skips the ticks that fall into a modal loop or the pump.
    });
    timer->start();
}

}  // namespace ui
