// The default notification centre: observers by name, from any sender, called at once
// and in the order they subscribed, before the post returns.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace ui {

struct Notification {
    std::string name;
    // What the notification carries: nothing, a text, or an object.
    std::variant<std::monostate, QString, QPointer<QObject>> object;

    bool hasObject() const { return !std::holds_alternative<std::monostate>(object); }
    QObject* objectValue() const {
        const auto* pointer = std::get_if<QPointer<QObject>>(&object);
        return pointer != nullptr ? pointer->data() : nullptr;
    }
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    void addObserver(const void* observer, const std::string& name, Handler handler);
    // Every subscription of `observer`.
    void removeObserver(const void* observer);

    void postNotificationName(const std::string& name);
    void postNotificationName(const std::string& name, const QString& text);
    void postNotificationName(const std::string& name, QObject* object);
    void post(const Notification& notification);

private:
    struct Subscription {
        const void* observer;
        std::string name;
        std::shared_ptr<Handler> handler;
    };
    std::vector<Subscription> m_subscriptions;
};

}  // namespace ui
