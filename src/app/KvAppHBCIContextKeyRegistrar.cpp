/*
 * Passes context keys on to the one default FinTS controller; the third path of both registrations
 * is ignored.
 */
#include "KvAppHBCIContextKeyRegistrar.h"

#include "KavaroHBCIController.h"
#include "KvAppHBCICacheSealer.h"

void KvAppHBCIContextKeyRegistrar::registerContextKey(const QString& contextKey,
                                                      const QString& hbciPath, const QString&) {
  KavaroHBCIController::defaultHBCIController().registerContextKeyWithSavePath(contextKey,
                                                                               hbciPath);
}

void KvAppHBCIContextKeyRegistrar::registerContextKeyWithFilePassword(
    const QString& contextKey, const QString& hbciPath, const QString&,
    const FilePassword& filePassword) {
  // The sealer holds the password function, not a password, so a later password change needs no
  // new registration. Without a function the controller gets a null sealer.
  KavaroHBCIController::defaultHBCIController().registerContextKeyWithSavePath(
      contextKey, hbciPath,
      filePassword ? std::make_shared<const KvAppHBCICacheSealer>(filePassword) : nullptr);
}

void KvAppHBCIContextKeyRegistrar::unregisterContextKey(const QString& contextKey) {
  KavaroHBCIController::defaultHBCIController().unregisterContextKey(contextKey);
}
