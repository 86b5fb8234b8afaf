#include "KvAppHBCIContextKeyRegistrar.h"

#include "KavaroHBCIController.h"

void KvAppHBCIContextKeyRegistrar::registerContextKey(const QString& contextKey,
                                                      const QString& hbciPath, const QString&) {
  KavaroHBCIController::defaultHBCIController().registerContextKeyWithSavePath(contextKey,
                                                                               hbciPath);
}

void KvAppHBCIContextKeyRegistrar::unregisterContextKey(const QString& contextKey) {
  KavaroHBCIController::defaultHBCIController().unregisterContextKey(contextKey);
}
