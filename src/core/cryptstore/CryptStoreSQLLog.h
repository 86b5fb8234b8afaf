#pragma once

#include <QtCore/QString>

// The optional log of every statement the store prepares, switched by the boolean user default
// "com.apple.CoreData.SQLDebug". The default is read once per process, at the first statement,
// under a once-only guard; later changes have no effect until the next launch.
class CryptStoreSQLLog {
 public:
  static constexpr const char* userDefaultKey = "com.apple.CoreData.SQLDebug";

  static bool isEnabled();
  static void logStatement(const QString& sql);
};
