// The base of the wizard's pages: a view controller with its layout named by the page, a
// page title, and the page's controls in Tab order for the wizard's tab ring.
#pragma once

#include <QString>
#include <QWidget>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/ViewController.h"

class MultipleViewController : public ui::ViewController {
public:
    explicit MultipleViewController(std::string nibName) : ui::ViewController(std::move(nibName)) {}

    QString mszViewTitle() const;
    void setMszViewTitle(const QString& title);

    // The page's own controls in Tab order; null until the page's view has been loaded.
    const std::vector<QWidget*>* controlTabSequence() const {
        return m_controlTabSequence ? &*m_controlTabSequence : nullptr;
    }
    virtual void initializeTabSequence() = 0;

    // What assistive technology says for `control`: its name and the text of
    // `descriptionKey`, both from the strings table.
    static void describe(QWidget* control, const QString& name, const char* descriptionKey);

protected:
    std::optional<std::vector<QWidget*>> m_controlTabSequence;

private:
    mutable std::mutex m_titleMutex;
    QString m_mszViewTitle;
};
