#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <memory>
#include <mutex>
#include <optional>

class KvHBCIBPDObject;
class KvHBCIKeyObject;
class KvHBCIUPDObject;

// The per-database banking cache of bank parameter data, user parameter data and bank public
// keys, as the interpreter and the dialog use it. Every entry belongs to a context (the key of a
// database's banking cache); a context holds entries only after it was loaded, and every store
// into a context that is not loaded does nothing.
//
// This class keeps everything in memory and counts save requests instead of writing files; the
// dialog subsystem installs its file-backed subclass with `install`.
// Safe to call from several threads (one lock); the objects handed out are shared and not
// themselves thread-safe.
class KvHBCICacheDataController {
 public:
  KvHBCICacheDataController() = default;
  virtual ~KvHBCICacheDataController() = default;
  KvHBCICacheDataController(const KvHBCICacheDataController&) = delete;
  KvHBCICacheDataController& operator=(const KvHBCICacheDataController&) = delete;

  // The installed cache, or an in-memory one made on the first call. `installed` may be called
  // from any thread; `install` is meant for start-up (a caller holding the old cache keeps it).
  static std::shared_ptr<KvHBCICacheDataController> installed();
  // Replaces the installed cache; null brings back a fresh in-memory one on the next call.
  static void install(std::shared_ptr<KvHBCICacheDataController> cache);
  // The name the dialog and the interpreter use for `installed`.
  static std::shared_ptr<KvHBCICacheDataController> defaultHBCICacheController() {
    return installed();
  }

  // Makes a context usable (empty dictionaries); nothing for an empty key or a loaded context.
  virtual void loadContext(const QString& contextKey);
  // Forgets a context and everything in it.
  virtual void unloadContext(const QString& contextKey);
  bool isContextLoaded(const QString& contextKey) const;

  // The BPD under "country-bank", or null (context not loaded, a code none or empty, nothing
  // stored).
  virtual std::shared_ptr<KvHBCIBPDObject> BPDForCountryCodeAndBankCodeContextKey(
      const std::optional<QString>& country, const std::optional<QString>& bank,
      const std::optional<QString>& contextKey) const;
  // Stores the BPD (replacing an earlier one) and asks for a save; nothing when the context is
  // not loaded, a code is none or empty, or the BPD is null.
  virtual void setBPDForCountryCodeAndBankCodeContextKey(
      const std::shared_ptr<KvHBCIBPDObject>& bpd, const std::optional<QString>& country,
      const std::optional<QString>& bank, const std::optional<QString>& contextKey);
  // Asks for the BPDs of the context to be written (a delayed save restarted by every request).
  virtual void saveBPDsForContextKey(const std::optional<QString>& contextKey);

  // The UPD under "country-bank-user" ("(null)" for a missing user), or null.
  virtual std::shared_ptr<KvHBCIUPDObject> UPDForCountryCodeAndBankCodeAndUserIDContextKey(
      const std::optional<QString>& country, const std::optional<QString>& bank,
      const std::optional<QString>& user, const std::optional<QString>& contextKey) const;
  virtual void setUPDForCountryCodeAndBankCodeAndUserIDContextKey(
      const std::shared_ptr<KvHBCIUPDObject>& upd, const std::optional<QString>& country,
      const std::optional<QString>& bank, const std::optional<QString>& user,
      const std::optional<QString>& contextKey);
  virtual void saveUPDsForContextKey(const std::optional<QString>& contextKey);

  // Files a bank key under "country-bank" unless an equal key is there, then drops keys without
  // modulus, exponent or bank code or with a country code of 0 or less, and keys of which the
  // same key with a higher version is filed; the bank's keys are written at once.
  virtual void addNewPublicKeyForContextKey(const std::shared_ptr<KvHBCIKeyObject>& key,
                                            const std::optional<QString>& contextKey);
  // The keys filed for a bank (empty when none).
  QList<std::shared_ptr<KvHBCIKeyObject>> publicKeysForCountryCodeAndBankCodeContextKey(
      qint64 country, const QString& bank, const QString& contextKey) const;

  // Save requests and key writes counted so far for a context (this class writes nothing).
  int bpdSaveRequests(const QString& contextKey) const;
  int updSaveRequests(const QString& contextKey) const;
  int keyFileWrites(const QString& contextKey) const;

  // Everything filed in a context, by its cache key (empty when the context is not loaded).
  QHash<QString, std::shared_ptr<KvHBCIBPDObject>> allAvailableBPDsForContextKey(
      const QString& contextKey) const;
  QHash<QString, std::shared_ptr<KvHBCIUPDObject>> allAvailableUPDsForContextKey(
      const QString& contextKey) const;
  QHash<QString, QList<std::shared_ptr<KvHBCIKeyObject>>> allPublicKeysForContextKey(
      const QString& contextKey) const;
  // Removes a BPD or UPD and asks for a save; false when nothing was filed there.
  virtual bool removeBPDForCountryCodeAndBankCodeContextKey(
      const std::optional<QString>& country, const std::optional<QString>& bank,
      const std::optional<QString>& contextKey);
  virtual bool removeUPDForCountryCodeAndBankCodeAndUserIDContextKey(
      const std::optional<QString>& country, const std::optional<QString>& bank,
      const std::optional<QString>& user, const std::optional<QString>& contextKey);

 protected:
  // For caches that read their entries back from files: files an entry under its cache key
  // without asking for a save; nothing when the context is not loaded.
  void fileLoadedBPD(const QString& contextKey, const QString& name,
                     const std::shared_ptr<KvHBCIBPDObject>& bpd);
  void fileLoadedUPD(const QString& contextKey, const QString& name,
                     const std::shared_ptr<KvHBCIUPDObject>& upd);
  void fileLoadedPublicKeys(const QString& contextKey, const QString& name,
                            const QList<std::shared_ptr<KvHBCIKeyObject>>& keys);
  // Drops every entry of one kind in a loaded context (before reading its files again).
  void forgetBPDs(const QString& contextKey);
  void forgetUPDs(const QString& contextKey);
  void forgetPublicKeys(const QString& contextKey);

 private:
  struct Context {
    QHash<QString, std::shared_ptr<KvHBCIBPDObject>> bpds;
    QHash<QString, std::shared_ptr<KvHBCIUPDObject>> upds;
    QHash<QString, QList<std::shared_ptr<KvHBCIKeyObject>>> keys;
    int bpdSaves = 0;
    int updSaves = 0;
    int keyWrites = 0;
  };
  const Context* context(const std::optional<QString>& key) const;
  Context* context(const std::optional<QString>& key);

  mutable std::mutex mutex_;
  QHash<QString, Context> contexts_;
};
