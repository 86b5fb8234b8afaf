/*
 * Opens the bank directory on first use and answers searches by bank code, BIC, name, place and
 * service. The public queries take the instance lock, run a predicate through `fetch` and copy the
 * hits into plain records before the lock is released, so callers never hold objects of the store.
 * The private helpers do not lock and rely on the caller to have done so. Model and coordinator
 * creation are static, because the importer uses them to write the same kind of store.
 */
#include "KvBankInfoManager.h"

#include "KvBankInfoBank.h"
#include "KvBankInfoOnlineService.h"

#include "Bundle.h"
#include "CryptStore.h"
#include "FetchRequest.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "Predicate.h"
#include "StoreError.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QUrl>

#include <algorithm>
#include <utility>

namespace {

// Keeps a missing value apart from a stored 0, which a plain conversion to a number would merge.
std::optional<qint64> optionalInteger(const kvp::ManagedObject* object, const QString& key) {
  const QVariant value = object->valueForKey(key);
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toLongLong();
}

// Copies one bank with its services but without its main office; `bankFromObject` adds that. Name
// and BIC are the stored values, so they can be empty for a branch.
std::shared_ptr<KvBankInfoBank> plainRecord(const kvp::ManagedObject* bank) {
  auto out = std::make_shared<KvBankInfoBank>(
      bank->stringValue(QStringLiteral("bank_id")), bank->stringValue(QStringLiteral("bic")),
      bank->stringValue(QStringLiteral("name")), bank->stringValue(QStringLiteral("city")),
      bank->boolValue(QStringLiteral("marked_to_delete")));
  out->setCountry(bank->integerValue(QStringLiteral("country")));
  out->setAddress(bank->stringValue(QStringLiteral("address")));
  out->setZip_code(bank->stringValue(QStringLiteral("zip_code")));
  out->setHomepage(bank->stringValue(QStringLiteral("homepage")));
  // Set only when the store has a value, so that "unknown" survives the copy.
  const QVariant main = bank->valueForKey(QStringLiteral("is_main_office"));
  if (main.isValid() && !main.isNull()) out->setIs_main_office(main.toBool());
  out->setPruefziffermethode(optionalInteger(bank, QStringLiteral("pruefziffermethode")));
  out->setIban_rule(optionalInteger(bank, QStringLiteral("iban_rule")));
  out->setFollow_up_bank_id(bank->stringValue(QStringLiteral("follow_up_bank_id")));
  out->setChange_mark(optionalInteger(bank, QStringLiteral("change_mark")));
  // Only the number of branches is kept, not the branches themselves.
  out->setSubsidiaryCount(bank->relatedObjectCount(QStringLiteral("subsidiaries")));
  QList<std::shared_ptr<const KvBankInfoOnlineService>> services;
  for (const kvp::ManagedObject* service :
       bank->relatedObjects(QStringLiteral("online_services"))) {
    auto record = std::make_shared<KvBankInfoOnlineService>();
    record->setType(service->integerValue(QStringLiteral("type")));
    record->setProtocol_version(service->integerValue(QStringLiteral("protocol_version")));
    record->setServer_address(service->stringValue(QStringLiteral("server_address")));
    services << record;
  }
  out->setOnline_services(std::move(services));
  return out;
}

}  // namespace

KvBankInfoManager::KvBankInfoManager(QString dataPath) : dataPath_(std::move(dataPath)) {}

// The context is released before the coordinator it was given.
KvBankInfoManager::~KvBankInfoManager() {
  context_.reset();
  coordinator_.reset();
}

// A local static is initialised once even when several threads call at the same time, and the
// instance then lives until the program ends.
std::shared_ptr<KvBankInfoManager> KvBankInfoManager::sharedBankInfoManager() {
  static const std::shared_ptr<KvBankInfoManager> instance = std::make_shared<KvBankInfoManager>();
  return instance;
}

// Has its own mutex because it is static and cannot use the lock of an instance. Only a loaded
// model is cached: after a failure the pointer is still null and the next call tries again.
std::shared_ptr<const kvp::ManagedObjectModel> KvBankInfoManager::managedObjectModel() {
  static std::mutex modelMutex;
  static std::shared_ptr<const kvp::ManagedObjectModel> model;
  const std::lock_guard lock(modelMutex);
  if (!model) {
    const QString path = kvp::Bundle::pathForResource(
        QStringLiteral("BankInfoModel"), QStringLiteral("json"), QStringLiteral("model"));
    if (!path.isEmpty()) model = kvp::ManagedObjectModel::fromFile(path);
  }
  return model;
}

// Shared by reader and importer, which differ in `forWriting`: the importer passes true, and
// otherwise the store is opened read-only. Null, with the error logged, when the store cannot be
// added.
std::shared_ptr<kvp::PersistentStoreCoordinator> KvBankInfoManager::coordinatorForStoreAtPath(
    const std::shared_ptr<const kvp::ManagedObjectModel>& model, const QString& path,
    bool forWriting) {
  // The type must be registered before `addPersistentStore` asks for it by name.
  CryptStore::registerStoreType();
  auto coordinator = std::make_shared<kvp::PersistentStoreCoordinator>(model);
  const QVariantMap options{{CryptStore::PasswordOption, QString()},
                            {CryptStore::ReadOnlyOption, !forWriting}};
  kvp::StoreError error;
  if (!coordinator->addPersistentStore(CryptStore::StoreType, QString(), QUrl::fromLocalFile(path),
                                       options, &error)) {
    qWarning().noquote() << QStringLiteral("ERROR: %1").arg(error.localizedDescription());
    return nullptr;
  }
  return coordinator;
}

// Call with `mutex_` held, since it fills `context_` and `coordinator_` without locking. A success
// is kept for later calls. A failure is not, so a directory file that appears later is picked up
// by the next query. The manager keeps ownership of the returned context.
kvp::ManagedObjectContext* KvBankInfoManager::managedObjectContext() {
  if (context_) return context_.get();
  if (!coordinator_) {
    const auto model = managedObjectModel();
    if (!model) {
      qWarning().noquote() << QStringLiteral("%1:%2 No model to generate a store from")
                                  .arg(QStringLiteral("KvBankInfoManager"),
                                       QStringLiteral("persistentStoreCoordinator"));
    } else {
      // A path given to the constructor wins and is not replaced when it is wrong; the resource
      // and the program's directory are tried only for an empty one.
      QString path = dataPath_;
      if (path.isEmpty())
        path = kvp::Bundle::pathForResource(QStringLiteral("BankInfo"), QStringLiteral("data"));
      // The build makes the directory beside the program.
      if (path.isEmpty() && QCoreApplication::instance())
        path =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("BankInfo.data"));
      // Tested before opening, so that a missing file gets its own message and no attempt is made
      // to open it.
      if (path.isEmpty() || !QFileInfo(path).isFile())
        qWarning().noquote() << QStringLiteral("Error: BankInfo.data file is missing!");
      else
        coordinator_ = coordinatorForStoreAtPath(model, path);
    }
  }
  if (!coordinator_) {
    qWarning().noquote() << QStringLiteral(
        "ERROR: Error Domain=BankInfoManager Code=1 \"Failed to initialize the store\" "
        "(There was an error building up the data file.)");
    return nullptr;
  }
  context_ = std::make_unique<kvp::ManagedObjectContext>();
  context_->setPersistentStoreCoordinator(coordinator_);
  return context_.get();
}

// Not a mere look at the state: it opens the store when that has not happened yet.
bool KvBankInfoManager::isOpen() {
  const std::lock_guard lock(mutex_);
  return managedObjectContext() != nullptr;
}

// Call with `mutex_` held. Search text travels in `arguments` and takes the place of the %@ marks
// in order, so it is never part of the predicate's own syntax. None means that the store or the
// predicate was not available, while an empty list means no match.
std::optional<QList<kvp::ManagedObject*>> KvBankInfoManager::fetch(const QString& format,
                                                                   const QVariantList& arguments) {
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context) return std::nullopt;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Bank"));
  const auto predicate = kvp::Predicate::withFormat(format, arguments);
  if (!predicate) return std::nullopt;
  request.setPredicate(predicate);
  return context->executeFetchRequest(request);
}

// The main office is copied one level deep: its record gets no main office of its own, so the
// fallback in `KvBankInfoBank` ends there. Null in gives null out.
KvBankInfoManager::BankPtr KvBankInfoManager::bankFromObject(const kvp::ManagedObject* bank) {
  if (!bank) return nullptr;
  auto out = plainRecord(bank);
  if (const kvp::ManagedObject* main = bank->relatedObject(QStringLiteral("main_bank")))
    out->setMain_bank(plainRecord(main));
  return out;
}

// A failed fetch and a fetch without hits both become an empty list here.
KvBankInfoManager::Banks KvBankInfoManager::records(
    const std::optional<QList<kvp::ManagedObject*>>& objects) {
  Banks out;
  if (objects)
    for (const kvp::ManagedObject* object : *objects) out << bankFromObject(object);
  return out;
}

// A code can belong to several entries, the main office and its branches. The first one marked as
// main office wins; when none is marked, the first match stands in. Without a country the code is
// searched in all countries.
kvp::ManagedObject* KvBankInfoManager::mainBankObject(const QString& bankID,
                                                      std::optional<qint64> country) {
  const auto matches =
      country ? fetch(QStringLiteral("(bank_id == %@) AND (country == %@)"), {bankID, *country})
              : fetch(QStringLiteral("(bank_id == %@)"), {bankID});
  if (!matches || matches->isEmpty()) return nullptr;
  for (kvp::ManagedObject* bank : *matches)
    if (bank->boolValue(QStringLiteral("is_main_office"))) return bank;
  return matches->first();
}

KvBankInfoManager::BankPtr KvBankInfoManager::mainBankForBankIDCountry(
    const QString& bankID, std::optional<qint64> country) {
  const std::lock_guard lock(mutex_);
  return bankFromObject(mainBankObject(bankID, country));
}

// A BIC of 8 characters is completed to 11: "ABCDDEFF" becomes "ABCDDEFFXXX". Other lengths give
// null without a search. The answer must be unique: when several main offices share the BIC, the
// result is null and not an arbitrary one of them.
KvBankInfoManager::BankPtr KvBankInfoManager::mainBankForBIC(const QString& bic) {
  const std::lock_guard lock(mutex_);
  QString full = bic;
  if (full.size() == 8) full += QStringLiteral("XXX");
  if (full.size() != 11) return nullptr;
  const auto matches = fetch(QStringLiteral("(bic == %@) AND (is_main_office == YES)"), {full});
  if (!matches || matches->size() != 1) return nullptr;
  return bankFromObject(matches->first());
}

// Unlike `mainBankForBIC`, this accepts branches and takes the first of several matches.
KvBankInfoManager::BankPtr KvBankInfoManager::bankForBIC(const QString& bic) {
  const std::lock_guard lock(mutex_);
  QString full = bic;
  if (full.size() == 8) full += QStringLiteral("XXX");
  if (full.size() != 11) return nullptr;
  const auto matches = fetch(QStringLiteral("bic == %@"), {full});
  if (!matches || matches->isEmpty()) return nullptr;
  return bankFromObject(matches->first());
}

// Returns every entry of the code, branches included. A missing country gives an empty list here,
// not a search over all countries.
KvBankInfoManager::Banks KvBankInfoManager::banksForBankIDCountry(const QString& bankID,
                                                                  std::optional<qint64> country) {
  const std::lock_guard lock(mutex_);
  if (!country) return {};
  return records(fetch(QStringLiteral("bank_id == %@ AND (country == %@)"), {bankID, *country}));
}

// Reduces the matches to one entry per code, in the order in which the codes first appear. With a
// branch of code 1, a bank of code 2 and then the main office of code 1, the result is the main
// office of 1 followed by 2. None when nothing matched or no match had a code.
std::optional<KvBankInfoManager::Banks> KvBankInfoManager::onePerBankCode(
    const std::optional<QList<kvp::ManagedObject*>>& matches) {
  if (!matches || matches->isEmpty()) return std::nullopt;
  QHash<QString, kvp::ManagedObject*> kept;
  QStringList order;
  for (kvp::ManagedObject* bank : *matches) {
    const QString code = bank->stringValue(QStringLiteral("bank_id"));
    // Entries without a code would otherwise all fall together under one empty key.
    if (code.isEmpty()) continue;
    if (!kept.contains(code)) order << code;
    // The first entry is kept until a main office replaces it; `order` is not touched by that, so
    // the position stays.
    if (!kept.contains(code) || bank->boolValue(QStringLiteral("is_main_office")))
      kept[code] = bank;
  }
  if (kept.isEmpty()) return std::nullopt;
  Banks out;
  for (const QString& code : order) out << bankFromObject(kept.value(code));
  return out;
}

std::optional<KvBankInfoManager::Banks> KvBankInfoManager::findBanksForBankIDPrefixCountry(
    const QString& prefix, std::optional<qint64> country) {
  // Held until the records are built, because `onePerBankCode` still reads the store's objects
  // after the fetch.
  const std::lock_guard lock(mutex_);
  return onePerBankCode(
      country
          ? fetch(QStringLiteral("(bank_id BEGINSWITH %@) AND (country == %@)"), {prefix, *country})
          : fetch(QStringLiteral("(bank_id BEGINSWITH %@)"), {prefix}));
}

// The [cd] in the predicate ignores case and diacritics. The search sees stored values only: a
// branch whose BIC the importer left out is not matched itself, but its main office is.
std::optional<KvBankInfoManager::Banks> KvBankInfoManager::findBanksForBicPrefixCountry(
    const QString& prefix, std::optional<qint64> country) {
  const std::lock_guard lock(mutex_);
  return onePerBankCode(
      country
          ? fetch(QStringLiteral("(bic BEGINSWITH[cd] %@) AND (country == %@)"), {prefix, *country})
          : fetch(QStringLiteral("(bic BEGINSWITH[cd] %@)"), {prefix}));
}

// The text is passed twice because name and city each have their own mark. The parentheses around
// the OR are needed once the country is added, since AND would otherwise bind to the city test
// alone.
std::optional<KvBankInfoManager::Banks> KvBankInfoManager::findBanksForBanknameCountry(
    const QString& text, std::optional<qint64> country) {
  const std::lock_guard lock(mutex_);
  return onePerBankCode(
      country ? fetch(QStringLiteral("((name CONTAINS[cd] %@) OR (city CONTAINS[cd] %@)) AND "
                                     "(country == %@)"),
                      {text, text, *country})
              : fetch(QStringLiteral("(name CONTAINS[cd] %@) OR (city CONTAINS[cd] %@)"),
                      {text, text}));
}

// In contrast to `findBanksForBanknameCountry`, it looks at the name only, keeps several entries
// of one code and answers an empty list when nothing matches.
KvBankInfoManager::Banks KvBankInfoManager::banksForBankName(const QString& text) {
  const std::lock_guard lock(mutex_);
  return records(fetch(QStringLiteral("name CONTAINS[cd] %@"), {text}));
}

// The zip code must match as a whole; there is no prefix search.
KvBankInfoManager::Banks KvBankInfoManager::banksForZipCode(const QString& zipCode) {
  const std::lock_guard lock(mutex_);
  return records(fetch(QStringLiteral("zip_code == %@"), {zipCode}));
}

KvBankInfoManager::Banks KvBankInfoManager::banksForLocation(const QString& text) {
  const std::lock_guard lock(mutex_);
  return records(fetch(QStringLiteral("city CONTAINS[cd] %@"), {text}));
}

// Looks only at the services of the entry chosen by `mainBankObject`, and the first one of the
// type wins. Null when the bank or the service is not found.
std::shared_ptr<const KvBankInfoOnlineService> KvBankInfoManager::serviceOfType(
    const QString& bankID, std::optional<qint64> country, qint64 type) {
  const std::lock_guard lock(mutex_);
  const kvp::ManagedObject* main = mainBankObject(bankID, country);
  if (!main) return nullptr;
  for (const kvp::ManagedObject* service : main->relatedObjects(QStringLiteral("online_services")))
    if (service->integerValue(QStringLiteral("type")) == type) {
      // A copy, so the caller can use it after the lock has been released.
      auto record = std::make_shared<KvBankInfoOnlineService>();
      record->setType(type);
      record->setProtocol_version(service->integerValue(QStringLiteral("protocol_version")));
      record->setServer_address(service->stringValue(QStringLiteral("server_address")));
      return record;
    }
  return nullptr;
}

// Takes no lock itself because `serviceOfType` does; the same holds for
// `ddvServiceForBankIDCountry`.
std::shared_ptr<const KvBankInfoOnlineService> KvBankInfoManager::pinTanServiceForBankIDCountry(
    const QString& bankID, std::optional<qint64> country) {
  return serviceOfType(bankID, country, KvBankInfoOnlineService::kTypePinTan);
}

std::shared_ptr<const KvBankInfoOnlineService> KvBankInfoManager::ddvServiceForBankIDCountry(
    const QString& bankID, std::optional<qint64> country) {
  return serviceOfType(bankID, country, KvBankInfoOnlineService::kTypeDDV);
}

// Answers for country 280 only, and none for another or a missing country. No bank with a rule
// gives an empty set, not none. Banks with the standard rule do not show up, since the importer
// leaves their rule unset.
std::optional<QSet<qint64>> KvBankInfoManager::allDifferentIBANRuleNumbersForCountry(
    std::optional<qint64> country) {
  const std::lock_guard lock(mutex_);
  if (!country || *country != 280) return std::nullopt;
  // Without the nil test, banks that have no rule would be read as numbers too.
  const auto matches = fetch(QStringLiteral("(country == %@) AND iban_rule != nil"), {*country});
  if (!matches) return std::nullopt;
  QSet<qint64> rules;
  for (const kvp::ManagedObject* bank : *matches)
    rules.insert(bank->integerValue(QStringLiteral("iban_rule")));
  return rules;
}

// A missing country means all countries here. In contrast to the IBAN rules, no match gives none
// and not an empty result.
std::optional<QList<qint64>> KvBankInfoManager::allDifferentPruefziffermetodenForCountry(
    std::optional<qint64> country) {
  const std::lock_guard lock(mutex_);
  const auto matches =
      country ? fetch(QStringLiteral("(country == %@) AND pruefziffermethode != nil"), {*country})
              : fetch(QStringLiteral("pruefziffermethode != nil"), {});
  if (!matches || matches->isEmpty()) return std::nullopt;
  QSet<qint64> methods;
  for (const kvp::ManagedObject* bank : *matches)
    methods.insert(bank->integerValue(QStringLiteral("pruefziffermethode")));
  // The set removes duplicates but has no defined order, so the values are copied to a list and
  // sorted ascending.
  QList<qint64> sorted(methods.begin(), methods.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}
