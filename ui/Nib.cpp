#include "ui/Nib.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QUiLoader>
#include <QXmlStreamReader>
#include <vector>

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "ui/Controls.h"
#include "ui/Label.h"
#include "ui/Window.h"

namespace ui {
namespace {

// Layouts nested deeper than this are refused before the loader sees them: its reader and
// its builder recurse once for each element, and ours nest fewer than twenty deep.
constexpr int kMaxLayoutDepth = 256;

// Whether the elements of `layout` nest at most kMaxLayoutDepth deep; read as a stream,
// never by recursion. A document that is not well formed passes: the loader says what is
// wrong with it.
bool nestsWithinLimit(const QByteArray& layout) {
    QXmlStreamReader reader(layout);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > kMaxLayoutDepth) {
            return false;
        }
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return true;
}

QHash<QString, WidgetFactory>& factories() {
    static QHash<QString, WidgetFactory> registry = [] {
        QHash<QString, WidgetFactory> builtIn;
        builtIn.insert("NSWindow", [](QWidget* parent) { return new Window(parent); });
        builtIn.insert("QLabel", [](QWidget* parent) { return new Label(parent); });
        builtIn.insert("NSMatrix", [](QWidget* parent) { return new Matrix(parent); });
        builtIn.insert("NSPopUpButton", [](QWidget* parent) { return new PopUpButton(parent); });
        builtIn.insert("NSProgressIndicator", [](QWidget* parent) { return new ProgressIndicator(parent); });
        return builtIn;
    }();
    return registry;
}

// Builds our classes by name, Qt's own through the base loader, and remembers what
// wants connecting.
class NibLoader final : public QUiLoader {
public:
    std::vector<NibObject*> built;

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        QWidget* widget = nullptr;
        const auto factory = factories().constFind(className);
        if (factory != factories().constEnd()) {
            widget = (*factory)(parent);
            widget->setObjectName(name);
        } else {
            widget = QUiLoader::createWidget(className, parent, name);
        }
        if (auto* object = dynamic_cast<NibObject*>(widget)) {
            built.push_back(object);
        }
        return widget;
    }
};

// QUiLoader loads every Designer plugin on the library path when it is made (one of them
// pulls in QML and networking); our layouts use Qt's own widgets and ours alone, so the
// one loader is made with no library path.
NibLoader& makeLoader() {
    const QStringList paths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    static NibLoader loader;
    QCoreApplication::setLibraryPaths(paths);
    return loader;
}

}  // namespace

QObject* Nib::find(const char* fieldName) const {
    if (m_root == nullptr) {
        return nullptr;
    }
    if (m_root->objectName() == QLatin1String(fieldName)) {
        return m_root;
    }
    return m_root->findChild<QObject*>(QString::fromLatin1(fieldName));
}

void Nib::missing(const char* fieldName, bool wrongClass) {
    m_failed = true;
    platform::log("Error: the layout \"" + m_name + "\" " +
                  (wrongClass ? "has the wrong kind of" : "has no") + " field \"" + fieldName + "\"");
}

void registerNibClass(const QString& className, WidgetFactory factory) {
    factories().insert(className, std::move(factory));
}

QWidget* loadNibNamed(const std::string& name, NibObject* owner, QWidget* parent, bool* ok) {
    if (ok != nullptr) {
        *ok = false;
    }
    const std::optional<std::string> path = platform::Bundle::mainBundle().pathForResource(name, "ui");
    if (!path) {
        platform::log("Error: the layout \"" + name + "\" is not in the bundle");
        return nullptr;
    }
    QFile file(QString::fromStdString(*path));
    if (!file.open(QIODevice::ReadOnly)) {
        platform::log("Error: the layout \"" + name + "\" cannot be read");
        return nullptr;
    }
    QByteArray layout = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        platform::log("Error: the layout \"" + name + "\" cannot be read");
        return nullptr;
    }
    if (!nestsWithinLimit(layout)) {
        platform::log("Error: the layout \"" + name + "\" cannot be loaded: its elements nest deeper than " +
                      std::to_string(kMaxLayoutDepth));
        return nullptr;
    }
    QBuffer buffer(&layout);
    buffer.open(QIODevice::ReadOnly);
    static NibLoader& loader = makeLoader();
    loader.built.clear();
    QWidget* root = loader.load(&buffer, parent);
    // awakeFromNib below may load further layouts through the same loader.
    const std::vector<NibObject*> built = std::move(loader.built);
    loader.built.clear();
    if (root == nullptr) {
        platform::log("Error: the layout \"" + name +
                      "\" cannot be loaded: " + loader.errorString().toStdString());
        return nullptr;
    }
    // Where the layouts come from, these controls are outside the key-view loop: only the
    // wizard's own tab ring moves between them, and Space never presses them.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(widget) != nullptr ||
            qobject_cast<QComboBox*>(widget) != nullptr) {
            widget->setFocusPolicy(Qt::NoFocus);
        }
    }

    Nib nib(name, root);
    for (NibObject* object : built) {
        object->connectFields(nib);
    }
    if (owner != nullptr) {
        owner->connectFields(nib);
    }
    if (nib.failed()) {
        return root;
    }
    for (NibObject* object : built) {
        object->awakeFromNib();
    }
    if (owner != nullptr) {
        owner->awakeFromNib();
    }
    if (ok != nullptr) {
        *ok = true;
    }
    return root;
}

}  // namespace ui
