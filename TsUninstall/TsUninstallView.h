// The wizard: the content of the main window. It holds the four pages and shows one at a
// time, marks progress in a column of dots, runs the uninstallation when the user leaves
// the Options page, asks before the window closes, and keeps the tab ring through which
// Return, Escape, Tab and Shift-Tab drive it.
#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TsUninstall/MultipleViewController.h"
#include "TsUninstall/TsUninstallService.h"
#include "platform/Authorization.h"
#include "ui/Controls.h"
#include "ui/Image.h"
#include "ui/Nib.h"
#include "ui/NotificationCenter.h"
#include "ui/Window.h"

// Makes layouts build TsUninstallView and NSTextFieldCustom by class name; each wizard
// built from then on works through `service`, which must outlive it.
void registerWizardNibClasses(TsUninstallService& service = TsUninstallService::product());

class TsUninstallView final : public QWidget, public ui::NibObject, public ui::WindowDelegate {
    Q_OBJECT

public:
    // Creates the pages, which work through `service` too, and subscribes to the keys.
    explicit TsUninstallView(TsUninstallService& service, QWidget* parent = nullptr);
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
    // After an alert or dialog in front of the wizard has closed: the highlight as it was.
    void restoreHighlight();
    void onEnterPressed(const ui::Notification& notification);
    void onEscapePressed(const ui::Notification& notification);
    void onSpacePressed(const ui::Notification& notification);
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
    bool processTextFieldSelected = true;  // a click into a field is followed from the start

protected:
    void paintEvent(QPaintEvent* event) override;  // drawRect:

private:
    QWidget* tabStopAt(int32_t index) const;
    // The page box is named for the page and the dots for the step; both are announced.
    void announcePage(int32_t index);

    TsUninstallService& m_service;
};
