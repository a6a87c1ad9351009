/*
 * Holds what the wizard's pages share: a page title guarded by a mutex, and accessible texts for
 * controls.
 */
#include "TsUninstall/MultipleViewController.h"

#include "TsUninstall/Localized.h"

QString MultipleViewController::mszViewTitle() const {
    // The copy to return is made before the lock is released.
    std::lock_guard<std::mutex> lock(m_titleMutex);
    return m_mszViewTitle;
}

void MultipleViewController::setMszViewTitle(const QString& title) {
    std::lock_guard<std::mutex> lock(m_titleMutex);
    m_mszViewTitle = title;
}

void MultipleViewController::describe(QWidget* control, const QString& name, const char* descriptionKey) {
    if (control != nullptr) {
        control->setAccessibleName(name);
        control->setAccessibleDescription(localized(descriptionKey));
    }
}
