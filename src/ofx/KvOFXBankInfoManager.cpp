/*
 * Opens the bank directory store when it is first needed and answers look-ups over it with records
 * copied from the managed objects. Each look-up goes through fetch(), which asks
 * managedObjectContext() for a context, which asks persistentStoreCoordinator() for a store, which
 * needs the model. A step that succeeds is kept and a step that fails is not, so the next look-up
 * tries it again. Name searches query "Bank" directly, while FID and ORG searches query
 * "OnlineService" and follow its "banks" relation in banksOfServices().
 */
#include "KvOFXBankInfoManager.h"

#include "Bundle.h"
#include "CryptStore.h"
#include "FetchRequest.h"
#include "KvOFXBankInfoBank.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "Predicate.h"
#include "SortDescriptor.h"
#include "StoreError.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <algorithm>
#include <utility>

KvOFXBankInfoManager::KvOFXBankInfoManager(QString dataPath) : dataPath_(std::move(dataPath)) {}

// The context goes before the coordinator it was built on. The declaration order of the members
// gives the same result, and the explicit resets keep it so if the declarations are moved.
KvOFXBankInfoManager::~KvOFXBankInfoManager() {
  context_.reset();
  coordinator_.reset();
}

std::shared_ptr<KvOFXBankInfoManager> KvOFXBankInfoManager::sharedBankInfoManager() {
  // Created at the first call with an empty path, so it uses the default places, and kept until
  // the program ends.
  static const std::shared_ptr<KvOFXBankInfoManager> instance =
      std::make_shared<KvOFXBankInfoManager>();
  return instance;
}

std::shared_ptr<const kvp::ManagedObjectModel> KvOFXBankInfoManager::managedObjectModel() {
  static std::shared_ptr<const kvp::ManagedObjectModel> model;
  // The model is shared by all managers. A null result is not final: the static stays empty and
  // the next call looks for the resource again.
  if (!model) {
    const QString path = kvp::Bundle::pathForResource(
        QStringLiteral("BankInfoModelOFX"), QStringLiteral("json"), QStringLiteral("model"));
    if (!path.isEmpty()) model = kvp::ManagedObjectModel::fromFile(path);
  }
  return model;
}

std::shared_ptr<kvp::PersistentStoreCoordinator>
KvOFXBankInfoManager::persistentStoreCoordinator() {
  if (coordinator_) return coordinator_;
  const auto model = managedObjectModel();
  if (!model) {
    qWarning().noquote() << QStringLiteral("%1:%2 No model to generate a store from")
                                .arg(QStringLiteral("KvOFXBankInfoManager"),
                                     QStringLiteral("persistentStoreCoordinator"));
    return nullptr;
  }
  // The first place that gives a path wins: the caller's path, then the resource, then the
  // program's folder. A given path that does not exist is not replaced by one of the others.
  QString path = dataPath_;
  if (path.isEmpty())
    path = kvp::Bundle::pathForResource(QStringLiteral("OFXBankInfo"), QStringLiteral("data"));
  // The build makes the directory beside the program.
  if (path.isEmpty() && QCoreApplication::instance())
    path =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("OFXBankInfo.data"));
  // isFile() is false for a missing path and also for a folder, so the store is added only where a
  // file already exists.
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    qWarning().noquote() << QStringLiteral("Error: OFXBankInfo.data file is missing!");
    return nullptr;
  }
  // This manager never saves into the directory.
  coordinator_ = coordinatorForStoreAtPath(model, path);
  return coordinator_;
}

std::shared_ptr<kvp::PersistentStoreCoordinator> KvOFXBankInfoManager::coordinatorForStoreAtPath(
    const std::shared_ptr<const kvp::ManagedObjectModel>& model, const QString& path) {
  // The store type is registered before addPersistentStore() below asks for it by name.
  CryptStore::registerStoreType();
  auto coordinator = std::make_shared<kvp::PersistentStoreCoordinator>(model);
  // A directory without password.
  const QVariantMap options{{CryptStore::PasswordOption, QString()}};
  kvp::StoreError error;
  // On failure the new coordinator is dropped, so callers get either one with its store or null,
  // and persistentStoreCoordinator() keeps nothing.
  if (!coordinator->addPersistentStore(CryptStore::StoreType, QString(), QUrl::fromLocalFile(path),
                                       options, &error)) {
    qWarning().noquote() << QStringLiteral("ERROR: %1").arg(error.localizedDescription());
    return nullptr;
  }
  return coordinator;
}

kvp::ManagedObjectContext* KvOFXBankInfoManager::managedObjectContext() {
  // With a null coordinator contextForCoordinator() gives null, so context_ stays empty and the
  // next call starts again. The pointer returned stays owned by this manager and must not outlive
  // it.
  if (!context_) context_ = contextForCoordinator(persistentStoreCoordinator());
  return context_.get();
}

std::unique_ptr<kvp::ManagedObjectContext> KvOFXBankInfoManager::contextForCoordinator(
    const std::shared_ptr<kvp::PersistentStoreCoordinator>& coordinator) {
  if (!coordinator) {
    qWarning().noquote() << QStringLiteral(
        "ERROR: Error Domain=BankInfoManager Code=1 \"Failed to initialize the store\" "
        "(There was an error building up the data file.)");
    return nullptr;
  }
  auto context = std::make_unique<kvp::ManagedObjectContext>();
  context->setPersistentStoreCoordinator(coordinator);
  return context;
}

// Gives nullopt when there is no context or the format yields no predicate, which lets callers
// tell a failed query from one without a match.
std::optional<QList<kvp::ManagedObject*>> KvOFXBankInfoManager::fetch(
    const QString& entity, const QString& format, const QVariantList& arguments) {
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context) return std::nullopt;
  kvp::FetchRequest request;
  request.setEntityName(entity);
  // An empty format leaves the request unfiltered, which is how allBanks() gets its list.
  if (!format.isEmpty()) {
    const auto predicate = kvp::Predicate::withFormat(format, arguments);
    if (!predicate) return std::nullopt;
    request.setPredicate(predicate);
  }
  return context->executeFetchRequest(request);
}

KvOFXBankInfoManager::BankPtr KvOFXBankInfoManager::bankFromObject(const kvp::ManagedObject* bank) {
  if (!bank) return nullptr;
  // The four values are passed by position (FID, ORG, address, version), so their order here must
  // follow that of OnlineService.
  QList<KvOFXBankInfoBank::OnlineService> services;
  for (const kvp::ManagedObject* service : bank->relatedObjects(QStringLiteral("online_services")))
    services.append({service->stringValue(QStringLiteral("fid")),
                     service->stringValue(QStringLiteral("org")),
                     service->stringValue(QStringLiteral("server_address")),
                     service->integerValue(QStringLiteral("protocol_version"))});
  auto out =
      std::make_shared<KvOFXBankInfoBank>(bank->stringValue(QStringLiteral("name")), services);
  out->setCountry(bank->integerValue(QStringLiteral("country")));
  out->setIdentifier(bank->integerValue(QStringLiteral("identifier")));
  return out;
}

namespace {

// Keeps the order and length of the list; a null object would become a null entry.
KvOFXBankInfoManager::Banks bankInfoRecords(const QList<kvp::ManagedObject*>& objects) {
  KvOFXBankInfoManager::Banks out;
  for (const kvp::ManagedObject* object : objects)
    out.append(KvOFXBankInfoManager::bankFromObject(object));
  return out;
}

}  // namespace

// A bank linked to two of the given services is appended once for each. The result holds a list
// even when the country filter leaves nothing; it is the callers that return nullopt, before they
// get here, when no service matched.
std::optional<KvOFXBankInfoManager::Banks> KvOFXBankInfoManager::banksOfServices(
    const QList<kvp::ManagedObject*>& services, std::optional<qint64> country) const {
  QList<kvp::ManagedObject*> banks;
  for (const kvp::ManagedObject* service : services)
    for (kvp::ManagedObject* bank : service->relatedObjects(QStringLiteral("banks")))
      if (!country || bank->integerValue(QStringLiteral("country")) == *country) banks.append(bank);
  return bankInfoRecords(banks);
}

std::optional<QString> KvOFXBankInfoManager::bankNameWithFIDORGServerURLCountry(
    const QString& fid, const QString& org, const QString& serverURL,
    std::optional<qint64> country) {
  const auto services =
      fetch(QStringLiteral("OnlineService"),
            QStringLiteral("(fid ==[cd] %@ AND org ==[cd] %@ AND server_address ==[cd] %@)"),
            {fid, org, serverURL});
  if (!services || services->isEmpty()) return std::nullopt;
  auto banks = banksOfServices(*services, country).value_or(Banks());
  if (banks.isEmpty()) return std::nullopt;
  // Banks with equal identifiers keep the order of the fetch: for identifiers 7, 3, 3 the name
  // comes from the first bank numbered 3.
  std::stable_sort(banks.begin(), banks.end(), [](const BankPtr& a, const BankPtr& b) {
    return a->identifier() < b->identifier();
  });
  return banks.first()->name();
}

std::optional<KvOFXBankInfoManager::Banks> KvOFXBankInfoManager::findBanksForString(
    const QString& text) {
  // The text is passed three times because each %@ takes its own argument.
  const auto banks = fetch(QStringLiteral("Bank"),
                           QStringLiteral("(name CONTAINS[cd] %@ OR SELF.online_services.fid "
                                          "CONTAINS[cd] %@ OR SELF.online_services.org "
                                          "CONTAINS[cd] %@)"),
                           {text, text, text});
  // A failed fetch and an empty one both give nullopt here, so the caller cannot tell them apart.
  if (!banks || banks->isEmpty()) return std::nullopt;
  return bankInfoRecords(*banks);
}

std::optional<KvOFXBankInfoManager::Banks> KvOFXBankInfoManager::findBanksForBankNameCountry(
    const QString& name, std::optional<qint64> country) {
  // The country is part of the query only when given, so without one the banks of any country
  // match.
  const auto banks =
      country
          ? fetch(QStringLiteral("Bank"),
                  QStringLiteral("(name CONTAINS[cd] %@) AND (country == %@)"), {name, *country})
          : fetch(QStringLiteral("Bank"), QStringLiteral("(name CONTAINS[cd] %@)"), {name});
  if (!banks || banks->isEmpty()) return std::nullopt;
  return bankInfoRecords(*banks);
}

std::optional<KvOFXBankInfoManager::Banks> KvOFXBankInfoManager::findBanksWithFIDCountry(
    const QString& fid, std::optional<qint64> country) {
  const auto services =
      fetch(QStringLiteral("OnlineService"), QStringLiteral("(fid ==[cd] %@)"), {fid});
  // Only a missing service gives nullopt. If the FID is known but its banks all have country 1 and
  // country 2 is asked for, the result is an empty list.
  if (!services || services->isEmpty()) return std::nullopt;
  return banksOfServices(*services, country);
}

std::optional<KvOFXBankInfoManager::Banks> KvOFXBankInfoManager::findBanksWithORGCountry(
    const QString& org, std::optional<qint64> country) {
  // Works like findBanksWithFIDCountry(), matching the whole ORG and not a part of it.
  const auto services =
      fetch(QStringLiteral("OnlineService"), QStringLiteral("(org ==[cd] %@)"), {org});
  if (!services || services->isEmpty()) return std::nullopt;
  return banksOfServices(*services, country);
}

std::optional<KvOFXBankInfoManager::Banks> KvOFXBankInfoManager::banksForBankName(
    const QString& name) {
  // Unlike findBanksForBankNameCountry(), no match gives an empty list here; nullopt is left for a
  // failed fetch.
  const auto banks = fetch(QStringLiteral("Bank"), QStringLiteral("name CONTAINS[cd] %@"), {name});
  if (!banks) return std::nullopt;
  return bankInfoRecords(*banks);
}

std::optional<KvOFXBankInfoManager::Banks> KvOFXBankInfoManager::allBanks() {
  const auto banks = fetch(QStringLiteral("Bank"), QString(), {});
  if (!banks) return std::nullopt;
  return bankInfoRecords(*banks);
}
