/*
 * Keeps one process-wide list of registrars and passes the opening and closing of a database on to
 * them. A registrar installed after a database opened is not told of its context key. The list has
 * no lock, so callers must share one thread.
 */
#include "KvCBankingContextKeyRegistrar.h"

#include "NotificationCenter.h"

namespace {

// Built on first use, so installing works even while other files' statics are being initialised.
QList<std::shared_ptr<KvCBankingContextKeyRegistrar>>& registrarsStorage() {
  static QList<std::shared_ptr<KvCBankingContextKeyRegistrar>> registrars;
  return registrars;
}

}  // namespace

// The copy shares ownership, so a registrar removed during a loop over it stays alive and is still
// called.
QList<std::shared_ptr<KvCBankingContextKeyRegistrar>> KvCBankingContextKeyRegistrar::installed() {
  return registrarsStorage();
}

void KvCBankingContextKeyRegistrar::install(
    const std::shared_ptr<KvCBankingContextKeyRegistrar>& registrar) {
  if (registrar && !registrarsStorage().contains(registrar)) registrarsStorage().append(registrar);
}

void KvCBankingContextKeyRegistrar::remove(
    const std::shared_ptr<KvCBankingContextKeyRegistrar>& registrar) {
  registrarsStorage().removeAll(registrar);
}

void KvCBankingContextKeyRegistrar::registerWithAll(const QString& contextKey,
                                                    const QString& hbciPath, const QString& ofxPath,
                                                    const FilePassword& filePassword) {
  if (contextKey.isEmpty() || hbciPath.isEmpty()) return;
  // A snapshot: a registrar may install or remove others.
  for (const auto& registrar : installed())
    registrar->registerContextKeyWithFilePassword(contextKey, hbciPath, ofxPath, filePassword);
  // A window of the database is shown before its caches are registered, and may have asked them
  // already (and heard nothing).
  kvp::NotificationCenter::defaultCenter().post(cachesRegisteredNotification(), nullptr,
                                                {{QStringLiteral("contextKey"), contextKey}});
}

QString KvCBankingContextKeyRegistrar::cachesRegisteredNotification() {
  return QStringLiteral("KvCBankingCachesRegisteredNotification");
}

// Checks the key alone, so a registrar can be asked to drop a key that registerWithAll skipped for
// an empty `hbciPath`.
void KvCBankingContextKeyRegistrar::unregisterWithAll(const QString& contextKey) {
  if (contextKey.isEmpty()) return;
  for (const auto& registrar : installed()) registrar->unregisterContextKey(contextKey);
}
