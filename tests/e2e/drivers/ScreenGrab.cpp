// Saves what an X display shows (its root window) as a PNG, for the end-to-end tests'
// screenshots; Debian's own tools for this (xwd with a converter) are not at hand.
//
//   ts_screen_grab OUTPUT.png        (the display from DISPLAY)
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2 || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("usage: DISPLAY=:N ts_screen_grab OUTPUT.png\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "ts_screen_grab: cannot grab the display into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
