#pragma once

#include <QtCore/QString>

// An object that asks the user asynchronously for a password (through the main app manager)
// and receives exactly one of the two answers. Main thread only.
class KvCMainGuiPasswordCallerProtocol {
 public:
  virtual ~KvCMainGuiPasswordCallerProtocol() = default;
  virtual void userCanceledPasswordDialog() = 0;
  virtual void userEnteredPassword(const QString& password) = 0;
};
