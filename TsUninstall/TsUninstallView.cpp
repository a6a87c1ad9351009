/*
 * Runs a four-page wizard whose position is one number, m_currentView, which also indexes the
 * pages, their titles and the progress dots. Next and Back change that number, repaint the dot of
 * the page being left and let setCurrentView show the new page; Next on the Options page also
 * obtains an authorization and runs the uninstallation. connectFields has to run before
 * awakeFromNib, which uses the widgets found there. The keys work on a second piece of state, a
 * ring of tab stops and the index of the highlighted one, which initializeTabSequence rebuilds
 * after a page change.
 */
#include "TsUninstall/TsUninstallView.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>

#include "TsUninstall/FeedbackView.h"
#include "TsUninstall/Localized.h"
#include "TsUninstall/NSTextFieldCustom.h"
#include "TsUninstall/OptionsView.h"
#include "TsUninstall/OverviewView.h"
#include "TsUninstall/TsProductConstants.h"
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "TsUninstall/UninstallView.h"
#include "platform/Alert.h"
#include "platform/Bundle.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "ui/Application.h"
#include "ui/DialogLook.h"
#include "ui/RunLoop.h"

namespace {

// These numbers index m_viewControllers, kPageTitleKeys and the dots alike, so a page that is
// added or moved has to change place in all of them together.
constexpr int32_t kOverviewPage = 0;
constexpr int32_t kOptionsPage = 1;
constexpr int32_t kUninstallPage = 2;
constexpr int32_t kFeedbackPage = 3;

// The format holds one %@, which takes the path of the main bundle.
QPixmap imageInBundle(const char* format) {
    return QPixmap::fromImage(ui::readImage(
        QString::fromStdString(platform::format(format, {platform::Bundle::mainBundle().bundlePath()}))));
}

// isHidden reports only an explicit hide, so a button counts as shown even while its window is not
// on screen yet. The enabled test is what drops Back on the Feedback page, where it is transparent
// and disabled but not hidden.
bool shown(const QWidget* control) {
    return !control->isHidden() && control->isEnabled();
}

// One title for each page, in page order. The same keys label the dots and name the page for
// assistive technology, and their number is the step count announced.
const char* const kPageTitleKeys[] = {"IDS_RADIO_OVERVIEW", "IDS_RADIO_OPTIONS", "IDS_RADIO_UNINSTALL",
                                      "IDS_RADIO_FEEDBACK"};

// Tells assistive technology that `object` changed in the way `type` names.
void announce(QObject* object, QAccessible::Event type) {
    // The event can live on the stack, because updateAccessibility does not take ownership of it.
    QAccessibleEvent event(object, type);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

void registerWizardNibClasses(TsUninstallService& service) {
    // The factory keeps a reference and runs later, whenever a layout names the class, so the
    // service must live as long as the registration can be used.
    ui::registerNibClass("TsUninstallView",
                         [&service](QWidget* parent) { return new TsUninstallView(service, parent); });
    ui::registerNibClass("NSTextFieldCustom", [](QWidget* parent) { return new NSTextFieldCustom(parent); });
}

TsUninstallView::TsUninstallView(TsUninstallService& service, QWidget* parent)
    : QWidget(parent), m_service(service) {
    // The order of these four is the order of the page constants; onClickNext casts the entries to
    // their concrete types by index alone, and a swap would make those casts invalid.
    m_viewControllers.push_back(std::make_unique<OverviewView>());
    m_viewControllers.push_back(std::make_unique<OptionsView>());
    m_viewControllers.push_back(std::make_unique<UninstallView>(service));
    m_viewControllers.push_back(std::make_unique<FeedbackView>());
    m_currentView = kOverviewPage;

    // No ring exists until initializeTabSequence has run, so a key that arrives before then finds
    // no stop: tabStopAt returns null and onTabPressed leaves early.
    ui::NotificationCenter& center = ui::NotificationCenter::defaultCenter();
    center.addObserver(this, "ENTERKEYPRESSED", [this](const ui::Notification& n) { onEnterPressed(n); });
    center.addObserver(this, "ESCKEYPRESSED", [this](const ui::Notification& n) { onEscapePressed(n); });
    center.addObserver(this, "SPACEKEYPRESSED", [this](const ui::Notification& n) { onSpacePressed(n); });
    center.addObserver(this, "TABKEYPRESSED", [this](const ui::Notification& n) { onTabPressed(n); });
    // Both Tab notifications share a handler, which takes the direction from whether the
    // notification carries an object, not from its name.
    center.addObserver(this, "SHIFTTABKEYPRESSED", [this](const ui::Notification& n) { onTabPressed(n); });
    center.addObserver(this, "TEXTFIELDSELECTED",
                       [this](const ui::Notification& n) { onTextFieldSelected(n); });
}

TsUninstallView::~TsUninstallView() {
    // The window may outlive this view and must not keep it as its delegate. If the window went
    // first, the destroying signal has already cleared the pointer.
    if (m_appWindow != nullptr) {
        m_appWindow->setDelegate(nullptr);
    }
    // The subscribed lambdas capture this, so they have to be gone before the object is.
    ui::NotificationCenter::defaultCenter().removeObserver(this);
    m_viewControllers.clear();  // the pages' views go with them, before the box does
}

void TsUninstallView::connectFields(ui::Nib& nib) {
    m_nextButton = nib.field<QPushButton>("m_nextButton");
    m_backButton = nib.field<QPushButton>("m_backButton");
    m_viewBox = nib.field<QWidget>("m_viewBox");
    m_radioButtons = nib.field<ui::Matrix>("m_radioButtons");
    m_appWindow = nib.field<ui::Window>("m_appWindow");
    if (m_appWindow != nullptr) {
        // With this as the context object, Qt drops the connection when the view dies first, so
        // the lambda cannot run on a dead view.
        connect(m_appWindow, &ui::Window::destroying, this, [this] { m_appWindow = nullptr; });
    }
    if (m_nextButton != nullptr && m_backButton != nullptr) {
        connect(m_nextButton, &QPushButton::clicked, this, [this] { onClickNext(m_nextButton); });
        connect(m_backButton, &QPushButton::clicked, this, [this] { onClickBack(m_backButton); });
    }
}

void TsUninstallView::awakeFromNib() {
    window()->setWindowTitle(localizedFormat("IDS_APPLNAME", TsUninstallUtility::getProductInstallName()));
    ui::setUninstallerName(window()->windowTitle());  // the one name of every dialog too
    // The order from here matters: the images come before the dots that use them, and all dots
    // turn grey before setCurrentView paints the current one blue. The other way round, the blue
    // dot would be overwritten.
    loadImageResources();
    setAllRadioButtonsText();
    disableAllRadioButtons();
    setCurrentView(m_currentView);
    m_appWindow->setDelegate(this);
    m_bgImage = ui::Image::byReferencingFile(QString::fromStdString(platform::format(
        "%@/Contents/Resources/mac_uninstall.tiff", {platform::Bundle::mainBundle().bundlePath()})));
    update();
    // Back is hidden before the ring is built below, so the first ring holds the page's own
    // controls and Next.
    m_backButton->setHidden(true);
    m_backButton->setText(localized("IDS_BTN_BACK"));
    MultipleViewController::describe(m_backButton, m_backButton->text(), "IDS_A11Y_BACK_DESC");
    initializeTabSequence();
}

void TsUninstallView::paintEvent(QPaintEvent* /*event*/) {
    // Nothing is drawn until awakeFromNib has set the image and asked for a repaint.
    if (m_bgImage.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Source mode replaces the pixels underneath, alpha included, instead of blending the artwork
    // over them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QSizeF natural = m_bgImage.size();
    const QRectF bounds = rect();
    // A view that fits exactly, or is smaller in either direction, gets the whole image scaled to
    // its bounds. Only a view at least as large both ways and larger in one goes on to the
    // piecewise drawing.
    if (bounds.width() < natural.width() || bounds.height() < natural.height() || bounds.size() == natural) {
        m_bgImage.drawInRect(painter, bounds, QRectF(QPointF(0, 0), natural));
        return;
    }
    // A window manager that ignores the fixed size made the window larger: the artwork
    // keeps its size. Its button-bar band goes under the button bar at the bottom, the
    // row above that band fills the height between, and the last column the width.
    const qreal w = natural.width();
    const qreal h = natural.height();
    const QWidget* bar = findChild<QWidget*>(QStringLiteral("buttonBar"));
    // At least one row of the image must stay above the band, since row h - band - 1 is stretched
    // below. Without a button bar the band is 0 and the stretched row is the last one of the
    // image.
    const qreal band = bar != nullptr ? std::min<qreal>(bar->height(), h - 1) : 0;
    const qreal extraWidth = bounds.width() - w;
    const qreal extraHeight = bounds.height() - h;
    // One band of rows: source rows [top, top + height) drawn into [y, y + targetHeight).
    auto drawRows = [&](qreal y, qreal targetHeight, qreal top, qreal height) {
        m_bgImage.drawInRect(painter, QRectF(0, y, w, targetHeight), QRectF(0, top, w, height));
        // The last column of the same rows is stretched from the artwork's right edge to the edge
        // of the view.
        if (extraWidth > 0) {
            m_bgImage.drawInRect(painter, QRectF(w, y, extraWidth, targetHeight),
                                 QRectF(w - 1, top, 1, height));
        }
    };
    // For example, with an image 400 high, a view 500 high and a bar of 50, rows 0 to 349 are
    // drawn in place, row 349 is stretched over 350 to 450, and rows 350 to 399 land at 450 to
    // 500.
    drawRows(0, h - band, 0, h - band);
    if (extraHeight > 0) {
        drawRows(h - band, extraHeight, h - band - 1, 1);
    }
    drawRows(bounds.height() - band, band, h - band, band);
}

void TsUninstallView::onClickNext(QObject* /*sender*/) {
    // A reference, not a copy: assigning p moves the wizard itself. It has to change before
    // setCurrentView is called, because updateNextButton reads m_currentView.
    int32_t& p = m_currentView;
    // On the last page the Next button reads Close and ends the program.
    if (p == kFeedbackPage) {
        terminateSelf();
        return;
    }
    platform::AuthorizationRef authorization = nullptr;
    if (p == kOptionsPage) {
        // A running product stops the step before the user is asked for any credentials, and the
        // wizard stays on Options.
        if (m_service.isRunningProduct(kProductWord)) {
            TsUninstallUtility::showRuningProductMessageBox();
            restoreHighlight();
            return;
        }
        const platform::OSStatus status =
            TsUninstallUtility::getAuthorizationRefWithUserName(std::nullopt, std::nullopt, &authorization);
        if (status != platform::errAuthorizationSuccess) {
            // A handle made before the right was refused is not kept either.
            if (authorization != nullptr) {
                m_service.releaseAuthorization(authorization);
            }
            restoreHighlight();
            return;
        }
    }
    // Page 2 at rest is the display of a run that failed: its step was not completed.
    updateCellAtIndex(static_cast<size_t>(p), p == kUninstallPage ? m_dotGrayDisabledImg : m_dotGrayImg);
    p = p + 1;
    setCurrentView(p);
    // Only a click on the Uninstall page brings p here; a successful run jumps to Feedback further
    // down without passing this test.
    if (p == kFeedbackPage) {
        // Page 2 at rest is the failure display: the run did not finish.
        static_cast<FeedbackView*>(m_viewControllers[kFeedbackPage].get())->showUninstallFailed();
    }

    if (p == kUninstallPage) {
        // Neither button takes a click while the run goes, and both look it.
        m_nextButton->setEnabled(false);
        m_backButton->setEnabled(false);
        // The choice is read from the Options page, whose controller stays alive while another
        // page is shown.
        const bool keep = static_cast<OptionsView*>(m_viewControllers[kOptionsPage].get())->SavePreferences();
        auto* uninstallPage = static_cast<UninstallView*>(m_viewControllers[kUninstallPage].get());
        // The handle obtained above goes in by address. It is set on this path, since the
        // Uninstall page is entered by Next only from Options, where a failed request has already
        // returned.
        const int32_t r = uninstallPage->doUninstall(keep, &authorization);
        // A finished run skips to Feedback without another click. A run that lacked authorization
        // or met the running product goes back to Options, where Next starts it again. Other
        // results stay on the Uninstall page in its failure display, and the next click leads to
        // Feedback.
        if (r == kUninstallDone) {
            updateCellAtIndex(kUninstallPage, m_dotGrayImg);
            p = kFeedbackPage;
            setCurrentView(p);
        } else if (r == kUninstallNoAuthorization || r == kUninstallProductRunning) {
            updateCellAtIndex(kUninstallPage, m_dotGrayDisabledImg);
            p = kOptionsPage;
            setCurrentView(p);
        } else {
            uninstallPage->UninstallFailed();
        }
        // The buttons come back before the ring is rebuilt at the end, since initializeTabSequence
        // leaves out disabled ones.
        m_nextButton->setEnabled(true);
        m_backButton->setEnabled(p != kFeedbackPage);  // transparent and inert on the Feedback page
        // The handle serves one run and is released whatever the result, so a retry from Options
        // asks for a new one.
        m_service.releaseAuthorization(authorization);
    }
    m_backButton->setHidden(p == kOverviewPage);
    initializeTabSequence();
}

void TsUninstallView::onClickBack(QObject* /*sender*/) {
    int32_t& p = m_currentView;
    if (p != kOverviewPage) {
        // The page being left loses its mark; setCurrentView then turns the previous page's dot
        // blue again.
        updateCellAtIndex(static_cast<size_t>(p), m_dotGrayDisabledImg);
        p = p - 1;
        setCurrentView(p);
        m_backButton->setHidden(p == kOverviewPage);
    }
    initializeTabSequence();
}

void TsUninstallView::setCurrentView(int32_t index) {
    // Making the window itself first responder takes the focus out of the outgoing page before its
    // view is replaced. If the window refuses, the method beeps and returns before touching the
    // box, the dot or the labels.
    auto* holder = qobject_cast<ui::Window*>(m_viewBox->window());
    if (holder == nullptr || !holder->makeFirstResponder(holder)) {
        ui::beep();
        return;
    }
    ui::setContentView(m_viewBox, m_viewControllers[static_cast<size_t>(index)]->view());
    updateCellAtIndex(static_cast<size_t>(index), m_dotBlueImg);
    // This goes by m_currentView and not by index, so callers set m_currentView to the same page
    // first.
    updateNextButton();
    announcePage(index);
    // The Options page is told only once its view is in the box.
    if (index == kOptionsPage) {
        static_cast<OptionsView*>(m_viewControllers[kOptionsPage].get())->pageShown();
    }
}

void TsUninstallView::announcePage(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= std::size(kPageTitleKeys)) {
        return;
    }
    const QString title = localized(kPageTitleKeys[index]);
    m_viewBox->setAccessibleName(title);
    m_viewBox->setAccessibleDescription(localized("IDS_A11Y_PAGE_DESC"));
    const QString count = QString::number(std::size(kPageTitleKeys));
    // The step is counted from 1 for people: index 1 gives "2", "4" and the title of the Options
    // page, in that order.
    m_radioButtons->setAccessibleName(QString::fromStdString(
        platform::format(TsUninstallUtility::getLocalizedStringforKey("IDS_A11Y_STEP"),
                         {std::to_string(index + 1), count.toStdString(), title.toStdString()})));
    m_radioButtons->setAccessibleDescription(localized("IDS_A11Y_STEPS_DESC"));
    // Both names are set before either event goes out, so a screen reader that asks back on the
    // event gets the new text.
    announce(m_viewBox, QAccessible::NameChanged);
    announce(m_radioButtons, QAccessible::NameChanged);
}

void TsUninstallView::updateCellAtIndex(size_t index, const QPixmap& image) {
    m_radioButtons->setCellImage(index, image);
    // Copies of a QPixmap share their cache key, so this recognises the blue dot without comparing
    // pixels. Blue marks the current step, hence the matching row is selected too; the grey images
    // leave the selection alone.
    if (image.cacheKey() == m_dotBlueImg.cacheKey()) {
        m_radioButtons->selectCellAtRow(static_cast<int>(index), 0);
    }
}

void TsUninstallView::updateNextButton() {
    if (m_currentView == kFeedbackPage) {
        m_nextButton->setText(localized("IDS_BTN_CLOSE"));
        MultipleViewController::describe(m_nextButton, m_nextButton->text(), "IDS_A11Y_CLOSE_DESC");
        // Back keeps its place but is neither seen nor usable. Neither click handler leads away
        // from Feedback to another page, so this look is not undone here.
        ui::setTransparent(m_backButton, true);
        m_backButton->setEnabled(false);
    } else if (m_currentView == kOptionsPage) {
        // Continue starts the step that cannot be undone there, and says so.
        m_nextButton->setText(localized("IDS_BTN_UNINSTALL"));
        MultipleViewController::describe(m_nextButton, m_nextButton->text(), "IDS_A11Y_UNINSTALL_DESC");
    } else {
        m_nextButton->setText(localized("IDS_BTN_CONTI"));
        MultipleViewController::describe(m_nextButton, m_nextButton->text(), "IDS_A11Y_CONTINUE_DESC");
    }
}

void TsUninstallView::loadImageResources() {
    // Blue is the current step, grey a completed one, and disabled grey a step not reached, gone
    // back from or not completed.
    m_dotBlueImg = imageInBundle("%@/Contents/Resources/DotBlue.tiff");
    m_dotGrayImg = imageInBundle("%@/Contents/Resources/DotGray.tiff");
    m_dotGrayDisabledImg = imageInBundle("%@/Contents/Resources/DotGrayDisabled.tiff");
}

void TsUninstallView::disableAllRadioButtons() {
    for (size_t i = 0; i < m_radioButtons->cells().size(); ++i) {
        m_radioButtons->setCellImage(i, m_dotGrayDisabledImg);
    }
}

void TsUninstallView::setAllRadioButtonsText() {
    const auto& keys = kPageTitleKeys;
    // Titles are set for all dots or for none: on a mismatch the layout's own titles stay and only
    // the log tells.
    if (m_radioButtons->cells().size() != std::size(keys)) {
        platform::log("Fatal Error: The radio buttons count is not equal to text id count!");
        return;
    }
    for (size_t i = 0; i < std::size(keys); ++i) {
        m_radioButtons->setCellTitle(i, localized(keys[i]));
    }
}

void TsUninstallView::terminateSelf() {
    ui::Application::terminate();
}

bool TsUninstallView::windowShouldClose(ui::Window* /*window*/) {
    // After the last page there is nothing left to interrupt, so the window closes without a
    // question.
    if (m_currentView == kFeedbackPage) {
        return true;
    }
    const std::string name = TsUninstallUtility::getProductInstallName();
    platform::AlertRequest request;
    request.messageText =
        platform::format(TsUninstallUtility::getLocalizedStringforKey("IDS_QUITTS_MSG"), {name});
    request.informativeText =
        platform::format(TsUninstallUtility::getLocalizedStringforKey("IDS_QUITTS_INF"), {name});
    // Yes has to stay first, because the first button's return code is what counts as consent to
    // quit below.
    request.buttons = {TsUninstallUtility::getLocalizedStringforKey("IDS_BTN_YES"),
                       TsUninstallUtility::getLocalizedStringforKey("IDS_BTN_NO")};
    request.style = platform::AlertStyle::Warning;
    const bool quit = platform::alert().runModal(request) == platform::kAlertFirstButtonReturn;
    if (!quit) {
        restoreHighlight();
    }
    return quit;
}

void TsUninstallView::windowWillClose() {
    // Closing the window ends the whole program, as the Close button on the Feedback page does.
    terminateSelf();
}

// Keyboard navigation.

QWidget* TsUninstallView::tabStopAt(int32_t index) const {
    if (!displayedTabStops || index < 0 || static_cast<size_t>(index) >= displayedTabStops->size()) {
        return nullptr;  // an index outside the ring counts as no highlighted stop
    }
    return (*displayedTabStops)[static_cast<size_t>(index)];
}

void TsUninstallView::initializeTabSequence() {
    if (m_viewControllers.empty() || m_currentView < 0) {
        return;
    }
    const std::vector<QWidget*>* sequence =
        m_viewControllers[static_cast<size_t>(m_currentView)]->controlTabSequence();
    // A page that gives no sequence leaves the previous ring and highlight untouched.
    if (sequence == nullptr) {
        return;
    }
    if (!displayedTabStops) {
        displayedTabStops.emplace();
    }
    // The ring is the page's controls, then Back, then Next. It holds plain pointers and owns none
    // of the widgets.
    displayedTabStops->clear();
    displayedTabStops->insert(displayedTabStops->end(), sequence->begin(), sequence->end());
    if (shown(m_backButton)) {
        displayedTabStops->push_back(m_backButton);
    }
    if (shown(m_nextButton)) {
        displayedTabStops->push_back(m_nextButton);
        // Next starts out highlighted. With two page controls, Back and Next the index is 3, and
        // the first Tab wraps to the page's first control at 0.
        highlightedTabStopIndex = static_cast<int32_t>(displayedTabStops->size()) - 1;
        // The index is valid at once while the ring is drawn later, so Return pressed in between
        // already acts on Next.
        ui::performAfterDelay(m_nextButton, [this] { highLightButton(m_nextButton); });
    }
}

void TsUninstallView::restoreHighlight() {
    // A modal window in front took the window's activation; the stop the user was on shows
    // its ring again, and assistive technology is told where the focus is.
    QWidget* stop = tabStopAt(highlightedTabStopIndex);
    if (stop != nullptr && ui::isButton(stop)) {
        highLightButton(stop);
    }
}

void TsUninstallView::highLightButton(QWidget* button) {
    ui::highlight(button, true);
    announce(button, QAccessible::Focus);
}

void TsUninstallView::onEnterPressed(const ui::Notification& /*notification*/) {
    QWidget* stop = tabStopAt(highlightedTabStopIndex);
    // While an alert is the key window, Return belongs to it and must not press a wizard button
    // behind it.
    if (stop != nullptr && ui::Application::mainWindow() == ui::Application::keyWindow()) {
        ui::performClick(stop);
    }
}

void TsUninstallView::onSpacePressed(const ui::Notification& /*notification*/) {
    // Space acts on a highlighted button, check box or pop-up as people expect; in a text
    // field it is typed, and nothing else happens.
    QWidget* stop = tabStopAt(highlightedTabStopIndex);
    if (stop != nullptr && ui::isButton(stop) && !ui::isTextField(QApplication::focusWidget()) &&
        ui::Application::mainWindow() == ui::Application::keyWindow()) {
        ui::performClick(stop);
    }
}

void TsUninstallView::onEscapePressed(const ui::Notification& /*notification*/) {
    if (ui::Window* main = ui::Application::mainWindow()) {
        // Escape clicks the close button instead of closing the window directly, so it takes the
        // same way as a mouse click there.
        main->standardWindowButton(ui::Window::kCloseButton).performClick();
    }
}

void TsUninstallView::onTabPressed(const ui::Notification& notification) {
    ui::Window* main = ui::Application::mainWindow();
    if (main == nullptr || main != ui::Application::keyWindow()) {
        return;
    }
    if (!displayedTabStops || displayedTabStops->empty()) {
        return;
    }
    // This reads the old index, so it has to run before the index moves.
    removeHighlightFromExistingControl();
    const int32_t n = static_cast<int32_t>(displayedTabStops->size());
    int32_t i = highlightedTabStopIndex;
    // A notification with an object steps back, one without steps forward. In a ring of 4, back
    // from 0 is (0 + 4 - 1) % 4 = 3 and forward from 3 is 0; adding n keeps the left side from
    // going negative, since % keeps its sign in C++. From -1, no stop, forward reaches 0.
    i = notification.hasObject() ? (i + n - 1) % n : (i + 1) % n;
    highlightedTabStopIndex = i;
    QWidget* stop = tabStopAt(i);
    if (stop == nullptr) {
        return;  // from an index far outside the ring the step lands outside it too
    }
    if (ui::isButton(stop)) {
        ui::highlight(stop, true);
        // The highlighted button takes no keyboard focus; a screen reader follows it here.
        announce(stop, QAccessible::Focus);
    } else if (auto* field = qobject_cast<QLineEdit*>(stop)) {
        // Focusing the field from here must not be taken for a click into it: onTextFieldSelected
        // skips one notification while this is false and then sets it true again.
        processTextFieldSelected = false;
        main->makeFirstResponder(field);
        field->selectAll();
        field->setCursorPosition(static_cast<int>(field->text().size()));
    }
}

void TsUninstallView::removeHighlightFromExistingControl() {
    QWidget* stop = tabStopAt(highlightedTabStopIndex);
    if (stop == nullptr) {
        return;
    }
    if (ui::isButton(stop)) {
        ui::highlight(stop, false);
        QAccessible::State focused;
        // The state in this event names which flag changed, not its new value; true here means
        // that the focus flag is the one to look at again.
        focused.focused = true;
        QAccessibleStateChangeEvent left(stop, focused);
        QAccessible::updateAccessibility(&left);
    } else if (ui::isTextField(stop) && stop->hasFocus()) {
        // (A field that has already handed the focus to the one being clicked keeps nothing.)
        if (auto* holder = qobject_cast<ui::Window*>(stop->window())) {
            holder->makeFirstResponder(nullptr);
        }
    }
}

void TsUninstallView::onTextFieldSelected(const ui::Notification& notification) {
    // The skipped notification is the one caused by onTabPressed, which has already set the index
    // itself.
    if (!processTextFieldSelected) {
        processTextFieldSelected = true;
        return;
    }
    removeHighlightFromExistingControl();
    QObject* field = notification.objectValue();
    // A field that is not in the ring leaves -1, which tabStopAt answers with null, so Return and
    // Space then do nothing.
    highlightedTabStopIndex = -1;
    if (displayedTabStops) {
        for (size_t i = 0; i < displayedTabStops->size(); ++i) {
            // The stop is found by identity. A click into the second stop sets the index to 1, and
            // Tab goes on from there to 2.
            if ((*displayedTabStops)[i] == field) {
                highlightedTabStopIndex = static_cast<int32_t>(i);
            }
        }
    }
}
