// A controller of one view, whose layout is named at creation and loaded from the main
// bundle the first time the view is asked for; the controller owns the view.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

#include "ui/Nib.h"

namespace ui {

class ViewController : public NibObject {
public:
    explicit ViewController(std::string nibName) : m_nibName(std::move(nibName)) {}
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    const std::string& nibName() const { return m_nibName; }
    // Loads the layout on first use: connects the fields, then awakeFromNib().
    QWidget* view();
    bool isViewLoaded() const { return m_loaded; }

private:
    std::string m_nibName;
    bool m_loaded = false;
    QPointer<QWidget> m_view;
};

}  // namespace ui
