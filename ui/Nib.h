// Layouts loaded by name from the main bundle's Resources (<name>.ui, Qt Designer
// format) at run time. Our own classes are built by class name; then every object of the
// layout that wants them gets its connected fields, found by object name, and at last
// awakeFromNib().
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

namespace ui {

class Nib;

// An object that a layout sets up: its fields are connected from the layout, then it is
// told that the layout has been loaded.
class NibObject {
public:
    virtual ~NibObject() = default;
    // Looks up the fields with nib.field(); a missing field makes the load fail.
    virtual void connectFields(Nib& /*nib*/) {}
    virtual void awakeFromNib() {}
};

// A loaded layout while its fields are being connected.
class Nib {
public:
    Nib(std::string name, QWidget* root) : m_name(std::move(name)), m_root(root) {}

    const std::string& name() const { return m_name; }
    QWidget* root() const { return m_root; }
    bool failed() const { return m_failed; }

    // The object named `fieldName` (the root itself or one of its descendants) of class T,
    // or null with an error that names the field.
    template <class T>
    T* field(const char* fieldName) {
        QObject* found = find(fieldName);
        T* typed = qobject_cast<T*>(found);
        if (typed == nullptr) {
            missing(fieldName, found != nullptr);
        }
        return typed;
    }

private:
    QObject* find(const char* fieldName) const;
    void missing(const char* fieldName, bool wrongClass);

    std::string m_name;
    QWidget* m_root;
    bool m_failed = false;
};

using WidgetFactory = std::function<QWidget*(QWidget* parent)>;

// Makes layouts build `className` with `factory` (our widgets register themselves).
void registerNibClass(const QString& className, WidgetFactory factory);

// Loads the layout `name` from the main bundle: builds its widgets under `parent`,
// connects the fields of `owner` (may be null) and of every NibObject it built, then
// sends them awakeFromNib(), owner last. Buttons, check boxes and pop-ups take no
// keyboard focus. On failure logs an error naming the layout or the field and returns
// the widgets built (or null), without awakeFromNib().
QWidget* loadNibNamed(const std::string& name, NibObject* owner, QWidget* parent, bool* ok = nullptr);

}  // namespace ui
