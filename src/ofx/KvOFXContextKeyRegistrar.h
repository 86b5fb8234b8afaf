#pragma once

#include "KvCBankingContextKeyRegistrar.h"

class KavaroOFXController;

// Registers each open database's context key and OFX cache folder with an OFX facade (the
// shared one unless another is given) and unregisters it at close. Main thread only.
class KvOFXContextKeyRegistrar : public KvCBankingContextKeyRegistrar {
 public:
  // `controller` is not owned; null means the shared facade.
  explicit KvOFXContextKeyRegistrar(KavaroOFXController* controller = nullptr);

  void registerContextKey(const QString& contextKey, const QString& hbciPath,
                          const QString& ofxPath) override;
  void unregisterContextKey(const QString& contextKey) override;

 private:
  KavaroOFXController& controller() const;

  KavaroOFXController* controller_;
};
