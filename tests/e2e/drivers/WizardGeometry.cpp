// Prints where the wizard's controls are, for the end-to-end test that drives the wizard
// with the mouse: the program's own window layout, style and application menu, laid out
// on the same X display, measured page by page. Nothing is clicked and nothing removed.
//
//   ts_wizard_geometry BUNDLE
//
// Lines "window W H" (the window's size), "PAGE CONTROL X Y" (the point to click, in
// window coordinates) and, for the reason list of the Feedback page once it is open,
// "popup W H" (the list window's size) and "popup itemK Y" (the middle of item K, from the
// list window's top).
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <cstdio>

#include "TsUninstall/FeedbackView.h"
#include "TsUninstall/TsUninstallApplicationDelegate.h"
#include "TsUninstall/TsUninstallView.h"
#include "platform/Bundle.h"
#include "platform/Services.h"
#include "ui/Window.h"

namespace {

void printPoint(const char* page, const char* control, QPoint point) {
    std::printf("%s %s %d %d\n", page, control, point.x(), point.y());
}

// The centre of `widget`, in the coordinates of its window.
void printCentre(const char* page, const char* control, const QWidget* widget) {
    printPoint(page, control, widget->mapTo(widget->window(), widget->rect().center()));
}

// A check box toggles only where its box and title are, not across the whole cell.
void printCheckBox(const char* page, const char* control, QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect clickable = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
    printPoint(page, control, box->mapTo(box->window(), clickable.center()));
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("usage: DISPLAY=:N ts_wizard_geometry BUNDLE\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    const platform::ScopedServices bundle({.mainBundle = std::make_shared<platform::Bundle>(argv[1])});
    registerWizardNibClasses();

    // The window as the program makes it: the layout, then the application menu above it.
    TsUninstallApplicationDelegate delegate;
    ui::WindowController controller("MainUninstallWindow");
    ui::Window* window = controller.window();
    auto* wizard = window == nullptr ? nullptr : window->findChild<TsUninstallView*>();
    if (wizard == nullptr) {
        std::fputs("ts_wizard_geometry: the wizard's window cannot be loaded\n", stderr);
        return 1;
    }
    delegate.installApplicationMenu(window);
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    settle();
    std::printf("window %d %d\n", window->width(), window->height());

    const struct {
        int index;
        const char* name;
    } pages[] = {{0, "overview"}, {1, "options"}, {3, "feedback"}};
    for (const auto& page : pages) {
        wizard->m_currentView = page.index;
        wizard->setCurrentView(page.index);
        settle();
        printCentre(page.name, "next", wizard->m_nextButton);
    }

    auto* feedback = static_cast<FeedbackView*>(wizard->m_viewControllers[3].get());
    printCentre("feedback", "reason", feedback->m_cmbboxReason);
    printCentre("feedback", "name", feedback->m_txtName);
    printCentre("feedback", "email", feedback->m_txtEmail);
    printCentre("feedback", "notes", feedback->m_txtNotes);
    printCheckBox("feedback", "contact", feedback->m_chkboxContactMe);
    printCentre("feedback", "send", feedback->m_btnSend);

    feedback->m_cmbboxReason->showPopup();
    settle();
    QAbstractItemView* list = feedback->m_cmbboxReason->view();
    const QWidget* popup = list->window();
    std::printf("popup %d %d\n", popup->width(), popup->height());
    for (int row = 0; row < feedback->m_cmbboxReason->count(); ++row) {
        const QRect item = list->visualRect(feedback->m_cmbboxReason->model()->index(row, 0));
        std::printf("popup item%d %d\n", row, list->viewport()->mapTo(popup, item.center()).y());
    }
    feedback->m_cmbboxReason->hidePopup();
    return 0;
}
