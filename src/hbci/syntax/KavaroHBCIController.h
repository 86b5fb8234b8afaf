#pragma once

#include <QtCore/QString>

#include <mutex>

// The banking front controller, as far as the segments need it: the product name and version
// the processing preparation announces. One shared instance; the dialog subsystem completes it.
// Thread-safe: name and version are guarded by a lock.
class KavaroHBCIController {
 public:
  static KavaroHBCIController& defaultHBCIController();

  QString applicationName() const;
  // Stores "BreloraHBCI" instead of an empty text or one longer than 25 characters.
  void setApplicationName(const QString& name);
  QString applicationVersion() const;
  // Stores "1.0.7" instead of an empty text or one longer than 5 characters.
  void setApplicationVersion(const QString& version);

 private:
  KavaroHBCIController() = default;

  mutable std::mutex mutex_;
  QString applicationName_ = QStringLiteral("BreloraHBCI");
  QString applicationVersion_ = QStringLiteral("1.0.7");
};
