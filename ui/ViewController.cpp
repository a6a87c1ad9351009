#include "ui/ViewController.h"

namespace ui {

ViewController::~ViewController() {
    delete m_view.data();
}

QWidget* ViewController::view() {
    if (!m_loaded) {
        m_loaded = true;
        m_view = loadNibNamed(m_nibName, this, nullptr);
        if (m_view.isNull()) {
            m_view = new QWidget;  // the error is in the log; show an empty page
        }
    }
    return m_view.data();
}

}  // namespace ui
