/*
 * Delivers named notifications to handlers synchronously, from one list in order of subscription.
 * The postNotificationName overloads wrap their payload in a Notification and hand it to post,
 * which works on a copy of the matching entries so that handlers may change the list. There is no
 * locking.
 */
#include "ui/NotificationCenter.h"

#include <algorithm>
#include <memory>

namespace ui {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, Handler handler) {
    m_subscriptions.push_back(Subscription{observer, name, std::make_shared<Handler>(std::move(handler))});
}

void NotificationCenter::removeObserver(const void* observer) {
    std::erase_if(m_subscriptions, [observer](const Subscription& s) { return s.observer == observer; });
}

void NotificationCenter::postNotificationName(const std::string& name) {
    post(Notification{name, {}});
}

void NotificationCenter::postNotificationName(const std::string& name, const QString& text) {
    post(Notification{name, text});
}

void NotificationCenter::postNotificationName(const std::string& name, QObject* object) {
    // The QPointer turns null if the object is destroyed before a handler reads it.
    post(Notification{name, QPointer<QObject>(object)});
}

void NotificationCenter::post(const Notification& notification) {
    // A handler may subscribe or unsubscribe: deliver to those subscribed at the post,
    // skipping any that left meanwhile.
    std::vector<Subscription> receivers;
    // Each copy shares ownership of its handler, so a handler that removes its own observer is not
    // destroyed while it runs.
    for (const Subscription& s : m_subscriptions) {
        if (s.name == notification.name) {
            receivers.push_back(s);
        }
    }
    for (const Subscription& receiver : receivers) {
        // Compares the handler's address, not the observer: one removed and added again during
        // this post has a new handler and is not called until the next post.
        const bool stillSubscribed =
            std::any_of(m_subscriptions.begin(), m_subscriptions.end(),
                        [&receiver](const Subscription& s) { return s.handler == receiver.handler; });
        if (stillSubscribed) {
            (*receiver.handler)(notification);
        }
    }
}

}  // namespace ui
