/*
 * Defers queued actions until no modal stretch is running. A nesting counter and one queue carry
 * the state: performs are appended, a zero-delay timer drains them, and the outermost scope's end
 * restarts a drain that was held back.
 */
#include "ui/RunLoop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <utility>

namespace ui {
namespace {

int& outsideDefaultDepth() {
    static int depth = 0;
    return depth;
}

struct PendingPerform {
    QPointer<QObject> context;
    std::function<void()> action;
};

std::deque<PendingPerform>& pendingPerforms() {
    static std::deque<PendingPerform> queue;
    return queue;
}

// Runs the performs queued so far; those queued while they run wait for the next pass.
void drainPerforms() {
    if (!inDefaultMode()) {
        return;  // the end of the modal stretch schedules the drain again
    }
    std::deque<PendingPerform> batch;
    // Emptying the shared queue first lets an action queue more work without invalidating this
    // loop's iterators.
    batch.swap(pendingPerforms());
    for (PendingPerform& next : batch) {
        // Checked just before each call, since an earlier action in the batch may have destroyed
        // this context.
        if (next.context) {
            next.action();
        }
    }
}

void scheduleDrain() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QTimer::singleShot(0, application, [] { drainPerforms(); });
    }
}

}  // namespace

ModalScope::ModalScope() {
    ++outsideDefaultDepth();
}

ModalScope::~ModalScope() {
    // With two nested scopes, the inner end (2 to 1) schedules nothing; the outer (1 to 0) does.
    if (--outsideDefaultDepth() == 0 && !pendingPerforms().empty()) {
        scheduleDrain();
    }
}

bool inDefaultMode() {
    return outsideDefaultDepth() == 0;
}

void performAfterDelay(QObject* context, std::function<void()> action) {
    pendingPerforms().push_back(PendingPerform{context, std::move(action)});
    if (inDefaultMode()) {
        scheduleDrain();
    }
}

void pumpNonInputEvents() {
    ModalScope scope;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void beep() {
    QApplication::beep();
}

}  // namespace ui
