// The wizard: the content of the main window. It holds the four pages and shows one at a
// time, marks progress in a column of dots, runs the uninstallation when the user leaves
// the Options page, asks before the window closes, and keeps the tab ring through which
// Return, Escape, Tab and Shift-Tab drive it.
#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TsUninstall/MultipleViewController.h"
#include "platform/Authorization.h"
#include "ui/Controls.h"
#include "ui/Image.h"
#include "ui/Nib.h"
#include "ui/NotificationCenter.h"
#include "ui/Window.h"

// Makes layouts build TsUninstallView and NSTextFieldCustom by class name.
void registerWizardNibClasses();

class TsUninstallView final : public QWidget, public ui::NibObject, public ui::WindowDelegate {
    Q_OBJECT

public:
    // The services the page flow asks; each empty member means the product's own
    // (TsUninstallUtility's running check, AuthorizationFree). Tests observe through them.
    struct Services {
        std::function<bool(const std::string& productWord)> isRunningProduct;
        std::function<platform::OSStatus(platform::AuthorizationRef)> releaseAuthorization;
    };
    static void setServices(Services services);

    explicit TsUninstallView(QWidget* parent = nullptr);  // creates the pages, subscribes
    ~TsUninstallView() override;

    void connectFields(ui::Nib& nib) override;
    void awakeFromNib() override;

    void onClickNext(QObject* sender);
    void onClickBack(QObject* sender);
    void setCurrentView(int32_t index);
    void updateCellAtIndex(size_t index, const QPixmap& image);
    void updateNextButton();
    void loadImageResources();
    void disableAllRadioButtons();
    void setAllRadioButtonsText();
    void terminateSelf();
    bool windowShouldClose(ui::Window* window) override;
    void windowWillClose() override;

    // Keyboard navigation.
    void initializeTabSequence();
    void highLightButton(QWidget* button);
    void onEnterPressed(const ui::Notification& notification);
    void onEscapePressed(const ui::Notification& notification);
    void onTabPressed(const ui::Notification& notification);
    void removeHighlightFromExistingControl();
    void onTextFieldSelected(const ui::Notification& notification);

    QPushButton* m_nextButton = nullptr;
    QPushButton* m_backButton = nullptr;
    QWidget* m_viewBox = nullptr;
    ui::Matrix* m_radioButtons = nullptr;
    ui::Window* m_appWindow = nullptr;  // cleared when the window goes first
    std::vector<std::unique_ptr<MultipleViewController>> m_viewControllers;
    QPixmap m_dotBlueImg;
    QPixmap m_dotGrayImg;
    QPixmap m_dotGrayDisabledImg;
    ui::Image m_bgImage;
    int32_t m_currentView = 0;
    std::optional<std::vector<QWidget*>> displayedTabStops;
    int32_t highlightedTabStopIndex = 0;
    bool processTextFieldSelected = false;

protected:
    void paintEvent(QPaintEvent* event) override;  // drawRect:

private:
    QWidget* tabStopAt(int32_t index) const;
};
