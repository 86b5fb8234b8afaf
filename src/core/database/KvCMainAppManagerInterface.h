#pragma once

#include "KvError.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariant>

#include <functional>

class KvCDatabaseManagerInterface;
class KvCOpenDatabaseManager;

// What an open database needs of the main app manager, the process-wide singleton that owns
// the database manager and reaches the user when a database has no window. The main app
// manager implements it and installs itself; until one is installed (tests, tools) the
// defaults answer: errors go to the log, questions get the negative answer, statistics are
// not collected.
//
// Main thread only (installation included).
class KvCMainAppManagerInterface {
 public:
  virtual ~KvCMainAppManagerInterface() = default;

  // The installed main app manager, or null. Not owned.
  static KvCMainAppManagerInterface* defaultManager();
  // Installs (or with null removes) the main app manager; the caller keeps it alive.
  static void setDefaultManager(KvCMainAppManagerInterface* manager);

  virtual KvCDatabaseManagerInterface* databaseManager() { return nullptr; }
  // Shows an error to the user (without a GUI: the log).
  virtual void presentError(const KvErrorPtr& error);
  // The text asking for the password of the database at `url`.
  virtual QString dbPasswordQuestionFor(const QUrl& url);
  // Asks for a database password without a database window; false when it cannot ask.
  virtual bool askUserForDatabasePasswordFor(
      const QUrl& url, KvErrorPtr* error,
      const std::function<void(const QString&, const QVariant&)>& result,
      const std::function<void(const QVariant&)>& cancel, const QVariant& userInfo,
      KvCOpenDatabaseManager* manager);
  // The integer build number of the application, -1 when unknown.
  virtual qint64 applicationBuildNumber() { return -1; }
  // The short version text of the application; empty when unknown.
  virtual QString applicationShortVersion() { return QString(); }
  // The application's name ("Kavaro" when the process has none).
  virtual QString applicationName();
  // Usage statistics (opt-in).
  virtual bool collectingStatsAllowed() { return false; }
  virtual void addAverageStatisticValueForStatsKey(double /*value*/, const QString& /*key*/) {}
  // Creates and starts the chip-card controller when it does not run yet.
  virtual void startSmartCardController() {}
};
