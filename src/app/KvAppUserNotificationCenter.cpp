/*
 * Shows a desktop notification with a single D-Bus call, after checking that a notification
 * service is registered; the reply is not waited for.
 */
#include "KvAppUserNotificationCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>

namespace {

const QString kNotificationService = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

KvAppUserNotificationCenter::KvAppUserNotificationCenter(const QDBusConnection& connection)
    : connection_(connection) {}

// Asks the bus on every call, so a service that starts or stops later is noticed. A failed query
// yields false.
bool KvAppUserNotificationCenter::isAvailable() const {
  return connection_.isConnected() && connection_.interface() &&
         connection_.interface()->isServiceRegistered(kNotificationService).value();
}

void KvAppUserNotificationCenter::deliverNotificationWithTitleInformativeText(
    const QString& title, const QString& informativeText) {
  if (!isAvailable()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      kNotificationService, QStringLiteral("/org/freedesktop/Notifications"), kNotificationService,
      QStringLiteral("Notify"));
  // The desktop's default sound for a new message.
  const QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}};
  // The arguments follow Notify's fixed order, and the integer casts set their D-Bus types. 0
  // replaces no earlier notification, and -1 leaves the display time to the server.
  call << QCoreApplication::applicationName() << quint32(0) << QString() << title
       << informativeText.toHtmlEscaped() << QStringList() << hints << qint32(-1);
  connection_.send(call);
}
