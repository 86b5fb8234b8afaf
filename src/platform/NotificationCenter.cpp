#include "NotificationCenter.h"

#include <QtCore/QObject>

#include <algorithm>

namespace kvp {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, const void* sender,
                                                          Callback callback,
                                                          const QObject* context) {
  auto observer = std::make_shared<Observer>();
  observer->token = nextToken_++;
  observer->name = name;
  observer->sender = sender;
  observer->callback = std::move(callback);
  observer->hasContext = context != nullptr;
  observer->context = context;
  observers_.push_back(observer);
  return observer->token;
}

void NotificationCenter::removeObserver(Token token) {
  auto it = std::find_if(observers_.begin(), observers_.end(),
                         [token](const auto& o) { return o->token == token; });
  if (it == observers_.end()) return;
  // A post in progress holds its own list; the flag keeps it from calling this one.
  (*it)->removed = true;
  // Released only once the list is whole again: what the callback holds may post or remove
  // observers from its destructor.
  const std::shared_ptr<Observer> removed = *it;
  observers_.erase(it);
}

void NotificationCenter::post(const QString& name, const void* sender,
                              const QVariantMap& userInfo) {
  post(Notification{name, sender, userInfo});
}

void NotificationCenter::post(const Notification& notification) {
  purgeDeadContexts();
  std::vector<std::shared_ptr<Observer>> receivers;
  for (const auto& o : observers_) {
    if (!o->name.isEmpty() && o->name != notification.name) continue;
    if (o->sender && o->sender != notification.sender) continue;
    receivers.push_back(o);
  }
  for (const auto& o : receivers) {
    if (o->removed) continue;
    if (o->hasContext && o->context.isNull()) continue;
    // Copy: the callback may remove its own observer and so destroy the stored function.
    const Callback callback = o->callback;
    callback(notification);
  }
}

int NotificationCenter::observerCount() const {
  return static_cast<int>(std::count_if(observers_.begin(), observers_.end(), [](const auto& o) {
    return !(o->hasContext && o->context.isNull());
  }));
}

void NotificationCenter::purgeDeadContexts() {
  // One pass: after a view with hundreds of observing rows goes, erasing them one by one moved
  // the rest of the list for each.
  const auto dead = [](const std::shared_ptr<Observer>& o) {
    return o->hasContext && o->context.isNull();
  };
  if (std::none_of(observers_.begin(), observers_.end(), dead)) return;
  std::vector<std::shared_ptr<Observer>> kept;
  std::vector<std::shared_ptr<Observer>> gone;
  kept.reserve(observers_.size());
  for (std::shared_ptr<Observer>& o : observers_) {
    if (dead(o)) o->removed = true;
    (o->removed ? gone : kept).push_back(std::move(o));
  }
  observers_.swap(kept);
  // The gone ones are released here, with the list whole again: what their callbacks hold may
  // post or remove observers from its destructor.
  gone.clear();
}

}  // namespace kvp
