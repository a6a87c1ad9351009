// Prints the text of an X display's primary selection (what was last selected in any
// window, e.g. a line edit's text after a triple click), for the end-to-end tests that
// read back what a field shows; Debian's own tools for this are not at hand.
//
//   ts_selection_text        (the display from DISPLAY)
#include <QClipboard>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 1 || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("usage: DISPLAY=:N ts_selection_text\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection()) {
        std::fputs("ts_selection_text: the display has no primary selection\n", stderr);
        return 1;
    }
    std::fputs(clipboard->text(QClipboard::Selection).toUtf8().constData(), stdout);
    return 0;
}
