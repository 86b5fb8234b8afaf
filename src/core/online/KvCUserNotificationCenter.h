#pragma once

#include <QtCore/QString>

#include <memory>

// The desktop's notification service as the online import uses it: a message with a title and
// a text, shown at once with the default sound. The application installs the process-wide
// centre when the desktop offers one; without it nothing is shown. Main thread only.
class KvCUserNotificationCenter {
 public:
  virtual ~KvCUserNotificationCenter() = default;
  // Whether the service can show a message now.
  virtual bool isAvailable() const = 0;
  virtual void deliverNotificationWithTitleInformativeText(const QString& title,
                                                           const QString& informativeText) = 0;

  // The installed centre, or null.
  static KvCUserNotificationCenter* defaultUserNotificationCenter();
  // Replaces the installed centre (null removes it).
  static void setDefaultUserNotificationCenter(std::shared_ptr<KvCUserNotificationCenter> center);
};
