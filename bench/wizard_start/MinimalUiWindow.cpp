// The yardstick: a minimal Qt program that loads one .ui window and shows it, printing
// the wall-clock time (ns since the epoch) at which it is on screen. Its loader is made
// as the wizard makes its own, with no library path, so that neither side pays for the
// Designer plugins that a default QUiLoader loads.
//   bench_minimal_ui_window <file.ui>
#include <QApplication>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <QUiLoader>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bench_minimal_ui_window <file.ui>\n", stderr);
        return 2;
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QFile file(QString::fromLocal8Bit(argv[1]));
    file.open(QIODevice::ReadOnly);
    const QStringList paths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    QUiLoader loader;
    QCoreApplication::setLibraryPaths(paths);
    QWidget* window = loader.load(&file);
    if (window == nullptr) {
        return 1;
    }
    window->show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [window] {
        if (window->windowHandle() != nullptr && window->windowHandle()->isExposed()) {
            QCoreApplication::processEvents();
            std::printf("%lld\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                   std::chrono::system_clock::now().time_since_epoch())
                                                   .count()));
            std::fflush(stdout);
            std::_Exit(0);
        }
    });
    poll.start(0);
    return application.exec();
}
