// Starts the uninstaller's window mode as the program does and prints the wall-clock
// time (ns since the epoch) at which the wizard's first page is on screen, then quits.
//   bench_wizard_first_page <bundle path>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>

#include "TsUninstall/TsUninstallApplicationDelegate.h"
#include "platform/Bundle.h"
#include "platform/Services.h"
#include "ui/Application.h"

namespace {

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void reportWhenShown() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowHandle() != nullptr && widget->windowHandle()->isExposed()) {
            QCoreApplication::processEvents();  // the first paint
            std::printf("%lld\n", nowNs());
            std::fflush(stdout);
            std::_Exit(0);
        }
    }
    QTimer::singleShot(0, [] { reportWhenShown(); });
}

class MeasuringDelegate final : public ui::ApplicationDelegate {
public:
    void applicationDidFinishLaunching() override {
        m_delegate.applicationDidFinishLaunching();
        reportWhenShown();
    }

private:
    TsUninstallApplicationDelegate m_delegate;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bench_wizard_first_page <bundle path>\n", stderr);
        return 2;
    }
    const platform::ScopedServices bundle({.mainBundle = std::make_shared<platform::Bundle>(argv[1])});
    char* programOnly[] = {argv[0], nullptr};
    return ui::ApplicationMain(1, programOnly, [] { return std::make_unique<MeasuringDelegate>(); });
}
