// The yardstick of a headless start: a Qt program that makes its core application, lets
// the event loop turn once, as the uninstaller's silent run does, and ends.
#include <QCoreApplication>
#include <QTimer>

int main(int argc, char** argv) {
    int qtArgc = argc > 0 ? 1 : 0;
    QCoreApplication application(qtArgc, argv);
    QTimer::singleShot(0, &application, &QCoreApplication::quit);
    return application.exec();
}
