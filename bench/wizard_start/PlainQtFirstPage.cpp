// The fair yardstick of the wizard's start: a plain Qt program, with none of the
// project's code, that shows what the wizard's first page shows, from the same files of
// the bundle: the 760x520 window (grown by its menu strip) with the window's layout and
// style sheet (and so its typeface), the Help menu with its About item, the artwork
// behind the pages, the step list with its dots, the Overview page with its texts, and
// the Continue button (Back hidden). Texts come from the bundle's English strings. It
// prints the wall-clock time (ns since the epoch) at which the window is on screen; given
// a picture's path too, it first saves what the window shows there, to be compared with
// the wizard's.
//   bench_plain_qt_first_page <bundle path> [picture.png]
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPluginLoader>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QUiLoader>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

const QString kProductName = QStringLiteral("Tessarin 2019");

// "KEY" = "VALUE"; lines of a strings file, each %@ taken by the product's name.
QMap<QString, QString> readStrings(const QString& path) {
    QMap<QString, QString> strings;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return strings;
    }
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const qsizetype keyEnd = line.indexOf(QLatin1Char('"'), 1);
        const qsizetype valueStart = line.indexOf(QLatin1Char('"'), keyEnd + 1);
        const qsizetype valueEnd = line.lastIndexOf(QLatin1Char('"'));
        if (!line.startsWith(QLatin1Char('"')) || keyEnd < 0 || valueStart < 0 || valueEnd <= valueStart) {
            continue;
        }
        QString value = line.mid(valueStart + 1, valueEnd - valueStart - 1);
        value.replace(QStringLiteral("%@"), kProductName);
        strings.insert(line.mid(1, keyEnd - 1), value);
    }
    return strings;
}

// Makes the window's own classes as the plain widgets they extend.
class PlainLoader final : public QUiLoader {
public:
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        if (className == QLatin1String("NSWindow") || className == QLatin1String("TsUninstallView") ||
            className == QLatin1String("NSMatrix")) {
            auto* widget = new QWidget(parent);
            widget->setObjectName(name);
            return widget;
        }
        return QUiLoader::createWidget(className, parent, name);
    }
};

QWidget* loadUi(PlainLoader& loader, const QString& path, QWidget* parent) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    return loader.load(&file, parent);
}

// Reads a TIFF picture through Qt's TIFF plugin alone: a QImageReader would load every
// image plugin before it, which the cheapest plain program need not pay for.
QPixmap readTiff(const QString& path) {
    static QImageIOPlugin* const plugin = [] {
        QPluginLoader loader(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                             QStringLiteral("/imageformats/libqtiff.so"));
        return qobject_cast<QImageIOPlugin*>(loader.instance());
    }();
    QFile file(path);
    if (plugin == nullptr || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const std::unique_ptr<QImageIOHandler> handler(plugin->create(&file, "tiff"));
    QImage image;
    if (handler == nullptr || !handler->read(&image)) {
        return {};
    }
    return QPixmap::fromImage(std::move(image));
}

// Paints the artwork behind the widget it watches, as the wizard does behind its pages.
class Artwork final : public QObject {
public:
    Artwork(QWidget* target, const QString& path)
        : QObject(target), m_target(target), m_image(readTiff(path)) {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_target && event->type() == QEvent::Paint && !m_image.isNull()) {
            QPainter painter(m_target);
            painter.drawPixmap(m_target->rect(), m_image);
        }
        return false;
    }

private:
    QWidget* m_target;
    QPixmap m_image;
};

// Paints the step list on the widget it watches: one row per page, 38 pixels high, its
// dot and its title, the first one current.
class StepList final : public QObject {
public:
    StepList(QWidget* target, QStringList titles, QPixmap current, QPixmap other)
        : QObject(target),
          m_target(target),
          m_titles(std::move(titles)),
          m_current(std::move(current)),
          m_other(std::move(other)) {
        target->setMinimumSize(160, kRowHeight * static_cast<int>(m_titles.size()));
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_target || event->type() != QEvent::Paint) {
            return false;
        }
        QPainter painter(m_target);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        constexpr int kDot = 14;
        for (int i = 0; i < m_titles.size(); ++i) {
            const int top = i * kRowHeight;
            const QRect dotRect(2, top + (kRowHeight - kDot) / 2, kDot, kDot);
            painter.drawPixmap(dotRect, i == 0 ? m_current : m_other);
            QFont font = m_target->font();
            font.setWeight(i == 0 ? QFont::DemiBold : QFont::Normal);
            painter.setFont(font);
            QColor text = m_target->palette().color(QPalette::WindowText);
            if (i != 0) {
                text.setAlphaF(0.72f);
            }
            painter.setPen(text);
            const QRect textRect(dotRect.right() + 12, top, m_target->width() - dotRect.right() - 12,
                                 kRowHeight);
            painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_titles[i]);
        }
        return true;
    }

private:
    static constexpr int kRowHeight = 38;
    QWidget* m_target;
    QStringList m_titles;
    QPixmap m_current;
    QPixmap m_other;
};

void printNowAndQuit() {
    std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                     std::chrono::system_clock::now().time_since_epoch())
                                                     .count()));
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fputs("usage: bench_plain_qt_first_page <bundle path> [picture.png]\n", stderr);
        return 2;
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    const QString resources = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Contents/Resources/");
    const QMap<QString, QString> strings =
        readStrings(resources + QStringLiteral("en.lproj/Localizable.strings"));

    // A loader without the Designer plugins, as the wizard makes its own.
    const QStringList paths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    PlainLoader loader;
    QCoreApplication::setLibraryPaths(paths);
    QWidget* window = loadUi(loader, resources + QStringLiteral("MainUninstallWindow.ui"), nullptr);
    if (window == nullptr) {
        return 1;
    }
    window->setWindowTitle(strings.value(QStringLiteral("IDS_APPLNAME")));

    // The menu strip's own icon is one of Qt's built-in pictures: without library paths
    // it is read without every image plugin being loaded first.
    QCoreApplication::setLibraryPaths({});
    auto* menuBar = new QMenuBar(window);
    QCoreApplication::setLibraryPaths(paths);
    QMenu* menu = menuBar->addMenu(strings.value(QStringLiteral("IDS_MENU_HELP")));
    menu->addAction(
        strings.value(QStringLiteral("IDS_MENU_ABOUT")).replace(kProductName, window->windowTitle()));
    const int barHeight = menuBar->sizeHint().height();
    window->setMinimumHeight(window->minimumHeight() + barHeight);
    window->setMaximumHeight(window->maximumHeight() + barHeight);
    window->resize(window->width(), window->height() + barHeight);
    window->layout()->setMenuBar(menuBar);

    if (auto* wizardView = window->findChild<QWidget*>(QStringLiteral("wizardView"))) {
        new Artwork(wizardView, resources + QStringLiteral("mac_uninstall.tiff"));
    }
    if (auto* steps = window->findChild<QWidget*>(QStringLiteral("m_radioButtons"))) {
        QStringList titles;
        for (const char* key :
             {"IDS_RADIO_OVERVIEW", "IDS_RADIO_OPTIONS", "IDS_RADIO_UNINSTALL", "IDS_RADIO_FEEDBACK"}) {
            titles << strings.value(QString::fromLatin1(key));
        }
        new StepList(steps, titles, readTiff(resources + QStringLiteral("DotBlue.tiff")),
                     readTiff(resources + QStringLiteral("DotGrayDisabled.tiff")));
    }
    if (auto* viewBox = window->findChild<QWidget*>(QStringLiteral("m_viewBox"))) {
        QWidget* page = loadUi(loader, resources + QStringLiteral("OverviewView.ui"), viewBox);
        if (page != nullptr) {
            auto* holder = new QVBoxLayout(viewBox);
            holder->setContentsMargins(0, 0, 0, 0);
            holder->addWidget(page);
            if (auto* title = page->findChild<QLabel*>(QStringLiteral("pageTitle"))) {
                title->setText(strings.value(QStringLiteral("IDS_OVERVIEW_TITLE")));
            }
            if (auto* text = page->findChild<QLabel*>(QStringLiteral("overviewText"))) {
                text->setText(strings.value(QStringLiteral("IDS_OVERVIEW_1")) + QStringLiteral("\n\n") +
                              strings.value(QStringLiteral("IDS_OVERVIEW_2")) + QStringLiteral("\n\n") +
                              strings.value(QStringLiteral("IDS_OVERVIEW_3")));
            }
        }
    }
    if (auto* back = window->findChild<QPushButton*>(QStringLiteral("m_backButton"))) {
        back->setText(strings.value(QStringLiteral("IDS_BTN_BACK")));
        back->setHidden(true);
    }
    if (auto* next = window->findChild<QPushButton*>(QStringLiteral("m_nextButton"))) {
        next->setText(strings.value(QStringLiteral("IDS_BTN_CONTI")));
    }

    window->show();
    QTimer poll;
    const QString picture = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    QObject::connect(&poll, &QTimer::timeout, [window, picture] {
        if (window->windowHandle() != nullptr && window->windowHandle()->isExposed()) {
            QCoreApplication::processEvents();  // the first paint
            if (!picture.isEmpty()) {
                window->grab().save(picture);
            }
            printNowAndQuit();
        }
    });
    poll.start(0);
    return application.exec();
}
