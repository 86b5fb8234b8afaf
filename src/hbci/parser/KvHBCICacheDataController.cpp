/*
 * Holds loaded contexts in memory behind one mutex and files bank data, user data and bank keys in
 * each under text keys built from country, bank and, for user data, user. Callers obtain the
 * shared instance and load a context first; until then, stores are ignored and lookups come back
 * empty. A store or removal changes the hash under the lock, then releases it and calls the
 * virtual save method, which here raises a counter and in a subclass may do real work. Key filing
 * differs: it prunes the bank's list and counts its write within one locked section.
 */
#include "KvHBCICacheDataController.h"

#include "KvHBCIBPDObject.h"
#include "KvHBCIKeyObject.h"
#include "KvHBCIUPDObject.h"

namespace {

// Function-local statics are built on first use, and C++ makes that step thread-safe, so the cache
// can be requested even while other globals are still being initialised.
std::mutex& sharedMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<KvHBCICacheDataController>& sharedCache() {
  static std::shared_ptr<KvHBCICacheDataController> cache;
  return cache;
}

// Tells usable codes from none and empty ones, which would otherwise produce cache keys such as
// "-12345678".
bool present(const std::optional<QString>& text) { return text && !text->isEmpty(); }

}  // namespace

std::shared_ptr<KvHBCICacheDataController> KvHBCICacheDataController::installed() {
  const std::lock_guard lock(sharedMutex());
  if (!sharedCache()) sharedCache() = std::make_shared<KvHBCICacheDataController>();
  return sharedCache();
}

// If this was the last owner of the replaced cache, that cache is destroyed while the lock is
// held, so a subclass destructor must not call installed or install.
void KvHBCICacheDataController::install(std::shared_ptr<KvHBCICacheDataController> cache) {
  const std::lock_guard lock(sharedMutex());
  sharedCache() = std::move(cache);
}

// Both overloads expect the caller to hold mutex_. The pointer leads into contexts_, so it must
// not be used after the lock is released: another thread could then load or unload a context and
// invalidate it.
const KvHBCICacheDataController::Context* KvHBCICacheDataController::context(
    const std::optional<QString>& key) const {
  if (!key) return nullptr;
  const auto it = contexts_.constFind(*key);
  return it == contexts_.constEnd() ? nullptr : &*it;
}

KvHBCICacheDataController::Context* KvHBCICacheDataController::context(
    const std::optional<QString>& key) {
  if (!key) return nullptr;
  const auto it = contexts_.find(*key);
  return it == contexts_.end() ? nullptr : &*it;
}

void KvHBCICacheDataController::loadContext(const QString& contextKey) {
  const std::lock_guard lock(mutex_);
  // The contains test protects a loaded context: inserting again would replace its entries and
  // counters with empty ones.
  if (!contextKey.isEmpty() && !contexts_.contains(contextKey))
    contexts_.insert(contextKey, Context());
}

void KvHBCICacheDataController::unloadContext(const QString& contextKey) {
  const std::lock_guard lock(mutex_);
  // The counters go with the entries, so a context loaded again starts counting from 0.
  contexts_.remove(contextKey);
}

bool KvHBCICacheDataController::isContextLoaded(const QString& contextKey) const {
  const std::lock_guard lock(mutex_);
  return contexts_.contains(contextKey);
}

std::shared_ptr<KvHBCIBPDObject> KvHBCICacheDataController::BPDForCountryCodeAndBankCodeContextKey(
    const std::optional<QString>& country, const std::optional<QString>& bank,
    const std::optional<QString>& contextKey) const {
  const std::lock_guard lock(mutex_);
  const Context* c = context(contextKey);
  if (!c || !present(country) || !present(bank)) return nullptr;
  // The two-argument arg fills both places in one pass, so a "%1" inside a code is not substituted
  // again. "280" and "12345678" give "280-12345678"; a missing entry yields a null pointer.
  return c->bpds.value(QStringLiteral("%1-%2").arg(*country, *bank));
}

void KvHBCICacheDataController::setBPDForCountryCodeAndBankCodeContextKey(
    const std::shared_ptr<KvHBCIBPDObject>& bpd, const std::optional<QString>& country,
    const std::optional<QString>& bank, const std::optional<QString>& contextKey) {
  {
    // The inner block ends the lock before the save call below, which locks mutex_ again.
    // std::mutex is not recursive, so saving inside the block would deadlock. If the context is
    // unloaded between the two locks, the save request does nothing.
    const std::lock_guard lock(mutex_);
    Context* c = context(contextKey);
    if (!c || !bpd || !present(country) || !present(bank)) return;
    c->bpds.insert(QStringLiteral("%1-%2").arg(*country, *bank), bpd);
  }
  saveBPDsForContextKey(contextKey);
}

void KvHBCICacheDataController::saveBPDsForContextKey(const std::optional<QString>& contextKey) {
  const std::lock_guard lock(mutex_);
  if (Context* c = context(contextKey)) ++c->bpdSaves;
}

std::shared_ptr<KvHBCIUPDObject>
KvHBCICacheDataController::UPDForCountryCodeAndBankCodeAndUserIDContextKey(
    const std::optional<QString>& country, const std::optional<QString>& bank,
    const std::optional<QString>& user, const std::optional<QString>& contextKey) const {
  const std::lock_guard lock(mutex_);
  const Context* c = context(contextKey);
  if (!c || !present(country) || !present(bank)) return nullptr;
  // A user of none is filed under "280-12345678-(null)", while an empty user gives
  // "280-12345678-", so the two are separate entries. Storing, reading and removing must build
  // this text identically.
  return c->upds.value(
      QStringLiteral("%1-%2-%3").arg(*country, *bank, (user ? *user : QStringLiteral("(null)"))));
}

void KvHBCICacheDataController::setUPDForCountryCodeAndBankCodeAndUserIDContextKey(
    const std::shared_ptr<KvHBCIUPDObject>& upd, const std::optional<QString>& country,
    const std::optional<QString>& bank, const std::optional<QString>& user,
    const std::optional<QString>& contextKey) {
  {
    const std::lock_guard lock(mutex_);
    Context* c = context(contextKey);
    if (!c || !upd || !present(country) || !present(bank)) return;
    c->upds.insert(
        QStringLiteral("%1-%2-%3").arg(*country, *bank, (user ? *user : QStringLiteral("(null)"))),
        upd);
  }
  saveUPDsForContextKey(contextKey);
}

void KvHBCICacheDataController::saveUPDsForContextKey(const std::optional<QString>& contextKey) {
  const std::lock_guard lock(mutex_);
  if (Context* c = context(contextKey)) ++c->updSaves;
}

void KvHBCICacheDataController::addNewPublicKeyForContextKey(
    const std::shared_ptr<KvHBCIKeyObject>& key, const std::optional<QString>& contextKey) {
  if (!key || !contextKey) return;
  const std::lock_guard lock(mutex_);
  Context* c = context(contextKey);
  if (!c) return;
  const QString name = QStringLiteral("%1-%2").arg(key->country_code()).arg(key->bank_id());
  // The reference points into the hash, so nothing may be inserted into c->keys until the pruned
  // list is written back.
  QList<std::shared_ptr<KvHBCIKeyObject>>& keys = c->keys[name];
  for (const auto& k : keys) {
    // An equal key ends the call before any change, so neither pruning nor a counted write takes
    // place.
    if (k->isEqual(key.get())) return;
  }
  keys.append(key);
  QList<std::shared_ptr<KvHBCIKeyObject>> kept;
  // The new key is already in the list and goes through the same tests, so an incomplete one is
  // dropped again here. The list may end up empty, and the write is still counted.
  for (const auto& k : keys) {
    if (k->exponent().isEmpty() || k->modulus().isEmpty() || k->bank_id().isEmpty() ||
        k->country_code() <= 0)
      continue;
    bool superseded = false;
    for (const auto& other : keys) {
      // Comparison runs against the full list rather than the kept one, so filing order does not
      // matter: of versions 1, 3 and 2 of one key, just 3 stays. The test is strictly greater, so
      // keys with the same version do not remove each other.
      if (other != k && other->isEqualKeyButMaybeDifferentVersion(k.get()) &&
          other->key_version() > k->key_version()) {
        superseded = true;
        break;
      }
    }
    if (!superseded) kept.append(k);
  }
  keys = kept;
  ++c->keyWrites;
}

QList<std::shared_ptr<KvHBCIKeyObject>>
KvHBCICacheDataController::publicKeysForCountryCodeAndBankCodeContextKey(
    qint64 country, const QString& bank, const QString& contextKey) const {
  const std::lock_guard lock(mutex_);
  const Context* c = context(contextKey);
  if (!c) return {};
  // The number is formatted as plain decimal, matching the name used when filing: 280 and
  // "12345678" give "280-12345678".
  return c->keys.value(QStringLiteral("%1-%2").arg(country).arg(bank));
}

int KvHBCICacheDataController::bpdSaveRequests(const QString& contextKey) const {
  const std::lock_guard lock(mutex_);
  const Context* c = context(contextKey);
  // A result of 0 can mean either no request so far or a context that is not loaded.
  return c ? c->bpdSaves : 0;
}

int KvHBCICacheDataController::updSaveRequests(const QString& contextKey) const {
  const std::lock_guard lock(mutex_);
  const Context* c = context(contextKey);
  return c ? c->updSaves : 0;
}

int KvHBCICacheDataController::keyFileWrites(const QString& contextKey) const {
  const std::lock_guard lock(mutex_);
  const Context* c = context(contextKey);
  return c ? c->keyWrites : 0;
}

QHash<QString, std::shared_ptr<KvHBCIBPDObject>>
KvHBCICacheDataController::allAvailableBPDsForContextKey(const QString& contextKey) const {
  const std::lock_guard lock(mutex_);
  const Context* c = context(contextKey);
  // The returned hash is an implicitly shared copy: later stores do not show up in it, but the
  // objects it points to are the cached ones.
  return c ? c->bpds : QHash<QString, std::shared_ptr<KvHBCIBPDObject>>();
}

QHash<QString, std::shared_ptr<KvHBCIUPDObject>>
KvHBCICacheDataController::allAvailableUPDsForContextKey(const QString& contextKey) const {
  const std::lock_guard lock(mutex_);
  const Context* c = context(contextKey);
  return c ? c->upds : QHash<QString, std::shared_ptr<KvHBCIUPDObject>>();
}

QHash<QString, QList<std::shared_ptr<KvHBCIKeyObject>>>
KvHBCICacheDataController::allPublicKeysForContextKey(const QString& contextKey) const {
  const std::lock_guard lock(mutex_);
  const Context* c = context(contextKey);
  return c ? c->keys : QHash<QString, QList<std::shared_ptr<KvHBCIKeyObject>>>();
}

bool KvHBCICacheDataController::removeBPDForCountryCodeAndBankCodeContextKey(
    const std::optional<QString>& country, const std::optional<QString>& bank,
    const std::optional<QString>& contextKey) {
  {
    const std::lock_guard lock(mutex_);
    Context* c = context(contextKey);
    if (!c || !present(country) || !present(bank)) return false;
    // Leaving here when nothing was filed keeps a pointless save from being requested.
    if (c->bpds.remove(QStringLiteral("%1-%2").arg(*country, *bank)) == 0) return false;
  }
  saveBPDsForContextKey(contextKey);
  return true;
}

bool KvHBCICacheDataController::removeUPDForCountryCodeAndBankCodeAndUserIDContextKey(
    const std::optional<QString>& country, const std::optional<QString>& bank,
    const std::optional<QString>& user, const std::optional<QString>& contextKey) {
  {
    const std::lock_guard lock(mutex_);
    Context* c = context(contextKey);
    if (!c || !present(country) || !present(bank)) return false;
    if (c->upds.remove(QStringLiteral("%1-%2-%3")
                           .arg(*country, *bank, (user ? *user : QStringLiteral("(null)")))) == 0)
      return false;
  }
  saveUPDsForContextKey(contextKey);
  return true;
}

void KvHBCICacheDataController::fileLoadedBPD(const QString& contextKey, const QString& name,
                                              const std::shared_ptr<KvHBCIBPDObject>& bpd) {
  const std::lock_guard lock(mutex_);
  // The name is used as given, so it must have the "country-bank" form that the lookup builds, or
  // the entry will not be found.
  if (Context* c = context(contextKey); c && bpd) c->bpds.insert(name, bpd);
}

void KvHBCICacheDataController::fileLoadedUPD(const QString& contextKey, const QString& name,
                                              const std::shared_ptr<KvHBCIUPDObject>& upd) {
  const std::lock_guard lock(mutex_);
  if (Context* c = context(contextKey); c && upd) c->upds.insert(name, upd);
}

void KvHBCICacheDataController::fileLoadedPublicKeys(
    const QString& contextKey, const QString& name,
    const QList<std::shared_ptr<KvHBCIKeyObject>>& keys) {
  const std::lock_guard lock(mutex_);
  // An empty list leaves the keys already filed in place. A loaded list replaces them without the
  // duplicate and version checks, which reach it when the next new key is added for that bank.
  if (Context* c = context(contextKey); c && !keys.isEmpty()) c->keys.insert(name, keys);
}

void KvHBCICacheDataController::forgetBPDs(const QString& contextKey) {
  const std::lock_guard lock(mutex_);
  // The context stays loaded and its counters keep their values, unlike after an unload.
  if (Context* c = context(contextKey)) c->bpds.clear();
}

void KvHBCICacheDataController::forgetUPDs(const QString& contextKey) {
  const std::lock_guard lock(mutex_);
  if (Context* c = context(contextKey)) c->upds.clear();
}

void KvHBCICacheDataController::forgetPublicKeys(const QString& contextKey) {
  const std::lock_guard lock(mutex_);
  if (Context* c = context(contextKey)) c->keys.clear();
}
