/*
 * Passes the registration and removal of a context key on to an OFX facade, which is looked up
 * again on each call.
 */
#include "KvOFXContextKeyRegistrar.h"

#include "KavaroOFXController.h"

KvOFXContextKeyRegistrar::KvOFXContextKeyRegistrar(KavaroOFXController* controller)
    : controller_(controller) {}

KavaroOFXController& KvOFXContextKeyRegistrar::controller() const {
  return controller_ ? *controller_ : KavaroOFXController::defaultOFXController();
}

// The unnamed HBCI path is ignored; only the OFX path reaches the facade.
void KvOFXContextKeyRegistrar::registerContextKey(const QString& contextKey, const QString&,
                                                  const QString& ofxPath) {
  controller().registerContextKeyWithSavePath(contextKey, ofxPath);
}

void KvOFXContextKeyRegistrar::unregisterContextKey(const QString& contextKey) {
  controller().unregisterContextKey(contextKey);
}
