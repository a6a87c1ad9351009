// A top-level window with a delegate that is asked before it closes and told when it
// closes, a first responder (the widget with the keyboard focus, or the window itself),
// and a close button that can be clicked from code. Qt's own Tab handling is off: the
// program moves the focus itself.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>

namespace ui {

class Window;

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    virtual bool windowShouldClose(Window* /*window*/) { return true; }
    virtual void windowWillClose() {}
};

class Window final : public QWidget {
    Q_OBJECT

public:
    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

    void setTitle(const QString& title) { setWindowTitle(title); }
    void setDelegate(WindowDelegate* delegate) { m_delegate = delegate; }
    WindowDelegate* delegate() const { return m_delegate; }

    // Gives `responder` the keyboard focus; null (or the window) takes it from whatever
    // control has it, ending its editing. Answers whether the focus moved.
    bool makeFirstResponder(QWidget* responder);
    QWidget* firstResponder() const;

    // The close button of the title bar: a click runs the close sequence, which asks the
    // delegate first.
    class CloseButton {
    public:
        explicit CloseButton(Window* window) : m_window(window) {}
        void performClick();

    private:
        QPointer<Window> m_window;
    };
    static constexpr int kCloseButton = 0;
    CloseButton standardWindowButton(int kind);

signals:
    // Sent while the window is still whole, before its child views are destroyed, so that
    // they stop using it.
    void destroying();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;

private:
    WindowDelegate* m_delegate = nullptr;
};

// Loads a window layout by name (its root is an NSWindow) on first use and shows it.
class WindowController {
public:
    explicit WindowController(std::string windowNibName) : m_windowNibName(std::move(windowNibName)) {}
    ~WindowController();
    WindowController(const WindowController&) = delete;
    WindowController& operator=(const WindowController&) = delete;

    // Null when the layout could not be loaded (the error is in the log).
    Window* window();
    // Shows the window in front and makes it the key window.
    void showWindow();

private:
    std::string m_windowNibName;
    bool m_loaded = false;
    QPointer<Window> m_window;
};

}  // namespace ui
