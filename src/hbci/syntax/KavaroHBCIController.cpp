#include "KavaroHBCIController.h"

KavaroHBCIController& KavaroHBCIController::defaultHBCIController() {
  static KavaroHBCIController shared;
  return shared;
}

QString KavaroHBCIController::applicationName() const {
  const std::lock_guard lock(mutex_);
  return applicationName_;
}

void KavaroHBCIController::setApplicationName(const QString& name) {
  const std::lock_guard lock(mutex_);
  applicationName_ =
      name.isEmpty() || name.size() > 25 ? QStringLiteral("BreloraHBCI") : name;
}

QString KavaroHBCIController::applicationVersion() const {
  const std::lock_guard lock(mutex_);
  return applicationVersion_;
}

void KavaroHBCIController::setApplicationVersion(const QString& version) {
  const std::lock_guard lock(mutex_);
  applicationVersion_ =
      version.isEmpty() || version.size() > 5 ? QStringLiteral("1.0.7") : version;
}
