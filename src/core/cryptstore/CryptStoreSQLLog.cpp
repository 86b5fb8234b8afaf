/*
 * Prints SQL text unquoted through Qt's info log; logStatement does not check the switch itself,
 * so a caller has to ask isEnabled first.
 */
#include "CryptStoreSQLLog.h"

#include "UserDefaults.h"

#include <QtCore/QDebug>

#include <mutex>

bool CryptStoreSQLLog::isEnabled() {
  static std::once_flag once;
  static bool enabled = false;
  std::call_once(once, [] {
    enabled =
        kvp::UserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(userDefaultKey));
  });
  return enabled;
}

void CryptStoreSQLLog::logStatement(const QString& sql) {
  qInfo().noquote() << QStringLiteral("SQL DEBUG: %1").arg(sql);
}
