#include "TsUninstall/MultipleViewController.h"

QString MultipleViewController::mszViewTitle() const {
    std::lock_guard<std::mutex> lock(m_titleMutex);
    return m_mszViewTitle;
}

void MultipleViewController::setMszViewTitle(const QString& title) {
    std::lock_guard<std::mutex> lock(m_titleMutex);
    m_mszViewTitle = title;
}
