#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>

// What opening and closing a database need of the banking libraries, which are built after the
// core: the open database's context key is registered with its cache folders when the database
// opens and unregistered when it closes. Start-up installs one registrar per library (FinTS,
// OFX); without any, databases open and close without banking caches.
//
// Installing and the calls happen on the main thread.
class KvCBankingContextKeyRegistrar {
 public:
  virtual ~KvCBankingContextKeyRegistrar() = default;

  // `hbciPath` and `ofxPath` are the database's FinTS and OFX cache folders; each library takes
  // its own.
  virtual void registerContextKey(const QString& contextKey, const QString& hbciPath,
                                  const QString& ofxPath) = 0;
  virtual void unregisterContextKey(const QString& contextKey) = 0;

  // The installed registrars, in the order of installation.
  static QList<std::shared_ptr<KvCBankingContextKeyRegistrar>> installed();
  // Adds one (nothing for null or one already installed); `remove` takes it out again.
  static void install(const std::shared_ptr<KvCBankingContextKeyRegistrar>& registrar);
  static void remove(const std::shared_ptr<KvCBankingContextKeyRegistrar>& registrar);

  // What opening and closing call: every registrar in turn; nothing for an empty key or, when
  // registering, an empty FinTS path.
  static void registerWithAll(const QString& contextKey, const QString& hbciPath,
                              const QString& ofxPath);
  static void unregisterWithAll(const QString& contextKey);
};
