#pragma once

#include "KvCBankingContextKeyRegistrar.h"

// Registers each open database's context key and FinTS cache folder with the FinTS front
// controller, with its cache files encrypted by the database's banking file password, and
// unregisters it at close. Main thread only.
class KvAppHBCIContextKeyRegistrar : public KvCBankingContextKeyRegistrar {
 public:
  void registerContextKey(const QString& contextKey, const QString& hbciPath,
                          const QString& ofxPath) override;
  void registerContextKeyWithFilePassword(const QString& contextKey, const QString& hbciPath,
                                          const QString& ofxPath,
                                          const FilePassword& filePassword) override;
  void unregisterContextKey(const QString& contextKey) override;
};
