#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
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
  // The password the database's banking files are kept encrypted with at rest: the resource
  // password of a password-protected database, empty while it has none (files as they are).
  // Asked on the main thread while the database is open.
  using FilePassword = std::function<QString()>;
  // What registerWithAll calls: registerContextKey, for a library that keeps no files to encrypt.
  virtual void registerContextKeyWithFilePassword(const QString& contextKey,
                                                  const QString& hbciPath, const QString& ofxPath,
                                                  const FilePassword& /*filePassword*/) {
    registerContextKey(contextKey, hbciPath, ofxPath);
  }
  virtual void unregisterContextKey(const QString& contextKey) = 0;

  // The installed registrars, in the order of installation.
  static QList<std::shared_ptr<KvCBankingContextKeyRegistrar>> installed();
  // Adds one (nothing for null or one already installed); `remove` takes it out again.
  static void install(const std::shared_ptr<KvCBankingContextKeyRegistrar>& registrar);
  static void remove(const std::shared_ptr<KvCBankingContextKeyRegistrar>& registrar);

  // What opening and closing call: every registrar in turn; nothing for an empty key or, when
  // registering, an empty FinTS path.
  // Once all registered, posts cachesRegisteredNotification (object null, user info
  // "contextKey"): what asked the caches before (which accounts can be synchronised) asks again.
  static void registerWithAll(const QString& contextKey, const QString& hbciPath,
                              const QString& ofxPath, const FilePassword& filePassword = {});
  static QString cachesRegisteredNotification();
  static void unregisterWithAll(const QString& contextKey);
};
