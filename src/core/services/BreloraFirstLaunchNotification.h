#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

class KvMakerRequest;

// Tells the configured first-launch address once that the program runs: one GET of
// "<address>/firstlaunch.php?product=…&version=…&system=…&locale=…". It goes out only while a
// first-launch address is configured and the user allowed usage statistics; only a 2xx reply
// records it (in the user default named by completeKeyForFirstLaunch()), anything else is tried
// again at the next check. Nothing is shown to the user.
//
// One shared instance, made on first use. Main thread only.
class BreloraFirstLaunchNotification {
 public:
  static BreloraFirstLaunchNotification& sharedFirstLaunch();

  // The product text sent ("product"); empty: the application name.
  static void setIdentifierForFirstLaunchCheck(const QString& identifier);
  // The user default that records a delivered notice ("hasBeenLaunchedBefore" by default).
  static void setPreferenceKeyForFirstLaunchCheck(const QString& key);
  // A version other than 0 is appended to the key, so a new version tells again.
  static void setFirstLaunchVersion(int version);
  static QString completeKeyForFirstLaunch();

  // Sends the notice unless it was delivered before, one is running, or consent or address is
  // missing.
  void checkFirstLaunch();
  // The address the notice goes to now (empty when none is configured).
  static QUrl firstLaunchRequestURL();
  bool isRunning() const { return !m_connection.isNull(); }

 private:
  BreloraFirstLaunchNotification() = default;
  QPointer<KvMakerRequest> m_connection;
};
