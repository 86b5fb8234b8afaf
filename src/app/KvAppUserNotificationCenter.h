#pragma once

#include "KvCUserNotificationCenter.h"

#include <QtDBus/QDBusConnection>

// The desktop notification of the online import, sent to the freedesktop notification service
// (org.freedesktop.Notifications.Notify) on a D-Bus connection, the session bus by default.
// Without a bus or a service answering there, nothing is shown. Main thread only.
class KvAppUserNotificationCenter : public KvCUserNotificationCenter {
 public:
  explicit KvAppUserNotificationCenter(
      const QDBusConnection& connection = QDBusConnection::sessionBus());
  bool isAvailable() const override;
  // The text is escaped: servers that understand body markup must show what the bank sent.
  void deliverNotificationWithTitleInformativeText(const QString& title,
                                                   const QString& informativeText) override;

 private:
  QDBusConnection connection_;
};
