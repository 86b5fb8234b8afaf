#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace kvp {

// One posted notification: its name, the object that posted it (compared by identity only, never
// dereferenced by the centre; may be null) and its user info.
struct Notification {
  QString name;
  const void* sender = nullptr;
  QVariantMap userInfo;
};

// Names and user-info dictionaries between parts of the program that do not know each other
// (theme changes, day change, preference changes, undo and redo, …).
//
// Main thread only: posting calls the observers synchronously, in the order they were added, on
// the posting thread; a worker thread hands its result to the main thread with a queued call and
// posts there. Observers may add or remove observers (themselves included) while a notification
// is being delivered: an observer removed during a post is not called any more, one added during a
// post first hears the next post.
class NotificationCenter {
 public:
  using Callback = std::function<void(const Notification&)>;
  using Token = std::uint64_t;  // 0 is never a valid token

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // The process-wide centre.
  static NotificationCenter& defaultCenter();

  // Calls `callback` for every notification named `name` (an empty name: every notification)
  // posted by `sender` (null: by anyone). When `context` is given, the observer goes away by
  // itself when that object is destroyed. Returns the token that removes it.
  Token addObserver(const QString& name, const void* sender, Callback callback,
                    const QObject* context = nullptr);
  void removeObserver(Token token);

  void post(const QString& name, const void* sender = nullptr,
            const QVariantMap& userInfo = QVariantMap());
  void post(const Notification& notification);

  // Observers currently registered (for tests and diagnostics).
  int observerCount() const;

 private:
  struct Observer {
    Token token = 0;
    QString name;
    const void* sender = nullptr;
    Callback callback;
    bool hasContext = false;
    QPointer<const QObject> context;
    bool removed = false;
  };

  void purgeDeadContexts();

  std::vector<std::shared_ptr<Observer>> observers_;
  Token nextToken_ = 1;
};

}  // namespace kvp
