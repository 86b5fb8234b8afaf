/*
 * Builds the bank directory store from a semicolon-separated bank list and then applies a fixed
 * set of corrections. import() deletes the old store, reads the list into Bank and OnlineService
 * objects, saves, and lets the second step set protocol versions or add missing services. Both
 * steps work in one lazily created context on one coordinator. Server addresses for the
 * corrections come from a separate table file.
 */
#include "KvOFXBankInfoImporter.h"

#include "CryptStore.h"
#include "FetchRequest.h"
#include "KvOFXBankInfoManager.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "Predicate.h"
#include "StoreError.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>

#include <utility>

namespace {

// An unreadable file and an empty one both give empty text, so callers cannot tell them apart.
QString bankInfoText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

// Fetches OnlineService objects; a failed fetch looks the same as one that found nothing.
QList<kvp::ManagedObject*> bankInfoFetch(kvp::ManagedObjectContext* context, const QString& format,
                                         const QVariantList& arguments) {
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("OnlineService"));
  request.setPredicate(kvp::Predicate::withFormat(format, arguments));
  return context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>());
}

}  // namespace

// Empty paths for the list and the store fall back to files on the desktop. An empty corrections
// path stays empty and means there is no address table.
KvOFXBankInfoImporter::KvOFXBankInfoImporter(QString csvPath, QString storePath,
                                             QString correctionsPath)
    : csvPath_(csvPath.isEmpty()
                   ? QDir(applicationFilesDirectory())
                         .filePath(QStringLiteral("ParsedBankInfos/BankInfosOFXHome.csv"))
                   : std::move(csvPath)),
      storePath_(storePath.isEmpty() ? QDir(applicationFilesDirectory())
                                           .filePath(QStringLiteral("ImportedOFXBankInfo.data"))
                                     : std::move(storePath)),
      correctionsPath_(std::move(correctionsPath)) {}

// The context works on the coordinator, so it is released first.
KvOFXBankInfoImporter::~KvOFXBankInfoImporter() {
  context_.reset();
  coordinator_.reset();
}

QString KvOFXBankInfoImporter::applicationFilesDirectory() {
  return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// Created on first use and then shared. A failed attempt is not remembered, so the next call tries
// again.
std::shared_ptr<kvp::PersistentStoreCoordinator>
KvOFXBankInfoImporter::persistentStoreCoordinator() {
  if (coordinator_) return coordinator_;
  const auto model = KvOFXBankInfoManager::managedObjectModel();
  if (!model) {
    qWarning().noquote() << QStringLiteral("%1:%2 No model to generate a store from")
                                .arg(QStringLiteral("KvOFXBankInfoImporter"),
                                     QStringLiteral("persistentStoreCoordinator"));
    return nullptr;
  }
  coordinator_ = KvOFXBankInfoManager::coordinatorForStoreAtPath(model, storePath_);
  return coordinator_;
}

// The caller gets a plain pointer; the importer keeps ownership, and import() or the destructor
// ends its life.
kvp::ManagedObjectContext* KvOFXBankInfoImporter::managedObjectContextForImport() {
  if (!context_)
    context_ = KvOFXBankInfoManager::contextForCoordinator(persistentStoreCoordinator());
  return context_.get();
}

bool KvOFXBankInfoImporter::import() {
  // Context and coordinator are dropped before the file is deleted, so the next access opens a new
  // store instead of working on the removed one.
  context_.reset();
  coordinator_.reset();
  QFile::remove(storePath_);
  // The corrections run only when the list step succeeded, because they look up services which
  // that step has saved.
  return importFromOFXHomeFile() && commitHardcodedChangesToDatabase();
}

bool KvOFXBankInfoImporter::importFromOFXHomeFile() {
  kvp::ManagedObjectContext* context = managedObjectContextForImport();
  if (!context) return false;
  const QString text = bankInfoText(csvPath_);
  // No text means nothing to import and counts as success, so the corrections still run.
  if (text.isEmpty()) return true;
  const QStringList lines = text.split(QLatin1Char('\n'));
  // The first line must name the source; a file without that mark is left alone, again as success.
  // Data starts at the second line.
  if (!lines.first().contains(QStringLiteral("ofxhome"))) return true;
  qint64 inserted = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    QString line = lines.at(i);
    // Lines are split at the line feed only, so files with CRLF ends would otherwise keep a
    // carriage return in the address.
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.trimmed().isEmpty()) continue;
    const QStringList fields = line.split(QLatin1Char(';'));
    // There is no quoting: a semicolon inside a name makes five fields and the line is skipped. An
    // empty last field still counts, so "a;b;c;" passes.
    if (fields.size() != 4) {
      qWarning().noquote() << QStringLiteral("Skipped line %1: not four fields").arg(i + 1);
      continue;
    }
    const QString &name = fields[0], &fid = fields[1], &org = fields[2], &url = fields[3];
    // Matches a field that is exactly "(null)"; one such field rejects the whole line.
    if (fields.contains(QStringLiteral("(null)"))) {
      qWarning().noquote() << QStringLiteral(
                                  "Null-Wert vorhanden -> name: %1 fid: %2 org: %3 url: %4")
                                  .arg(name, fid, org, url);
      continue;
    }
    kvp::ManagedObject* bank = context->insertNewObjectForEntityForName(QStringLiteral("Bank"));
    bank->setValueForKey(name, QStringLiteral("name"));
    bank->setValueForKey(840, QStringLiteral("country"));
    // Numbers start at 0 and count accepted lines only: if the second of three data lines is
    // skipped, the others get 0 and 1.
    bank->setValueForKey(inserted++, QStringLiteral("identifier"));
    // Banks with the same FID, organisation and address share one service, so a new one is made
    // only when none matches. The FID is compared exactly, the other two without regard to case
    // and accents.
    const auto found = bankInfoFetch(
        context, QStringLiteral("(fid == %@ && org ==[cd] %@ && server_address ==[cd] %@)"),
        {fid, org, url});
    kvp::ManagedObject* service = found.isEmpty() ? nullptr : found.first();
    if (!service) {
      service = context->insertNewObjectForEntityForName(QStringLiteral("OnlineService"));
      service->setValueForKey(url, QStringLiteral("server_address"));
      service->setValueForKey(fid, QStringLiteral("fid"));
      service->setValueForKey(org, QStringLiteral("org"));
    }
    service->addRelatedObject(QStringLiteral("banks"), bank);
  }
  // One save covers the whole list, so a failure here fails the import as a whole.
  kvp::StoreError error;
  if (!context->save(&error)) {
    qWarning().noquote() << QStringLiteral("Error: %1").arg(error.localizedDescription());
    return false;
  }
  return true;
}

// Each table line is FID;ORG;address, and the first match wins. Both keys are compared exactly,
// unlike the [cd] comparisons in the predicates. The file is read anew on each call.
QString KvOFXBankInfoImporter::serverAddressFor(const QString& fid, const QString& org) const {
  if (correctionsPath_.isEmpty()) return QString();
  const QStringList lines = bankInfoText(correctionsPath_).split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    const QStringList fields = line.trimmed().split(QLatin1Char(';'));
    if (fields.size() == 3 && fields[0] == fid && fields[1] == org) return fields[2].trimmed();
  }
  return QString();
}

// Updates the version of services that are already there, and adds a bank with its service only
// when none is found and both a bank name and an address are known.
bool KvOFXBankInfoImporter::commitHardcodedChangesToDatabase() {
  kvp::ManagedObjectContext* context = managedObjectContextForImport();
  if (!context) return false;
  // The corrections below are filled in by position, so the field order here must match them.
  struct Correction {
    QString format;
    QString org;
    QStringList fids;  // the FIDs of the predicate; the first names a new service
    qint64 version;
    QString bankName;  // empty: nothing is added when none is found
    bool matchesAddress;
  };
  const QList<Correction> corrections{
      {"(fid == 3000 && org ==[cd] %@)", "WF", {"3000"}, 102, "Wells Fargo", false},
      {"(fid == 5959 && org ==[cd] %@ && server_address ==[cd] %@)",
       "HAN",
       {"5959"},
       102,
       "Bank of America - access.ofx",
       true},
      {"(fid == 1601 && org == %@)", "Chase Bank", {"1601"}, 102, "JP Morgan Chase", false},
      {"(fid == 2101 && org ==[cd] %@)", "ISC", {"2101"}, 102, "Citibank", false},
      {"((fid == 24591 || fid == 24592) && org ==[cd] %@)",
       "USAA",
       {"24591", "24592"},
       200,
       QString(),
       false},
  };
  for (const Correction& c : corrections) {
    const QString address = serverAddressFor(c.fids.first(), c.org);
    // A correction bound to an address, or one that adds a service, needs an address from the
    // table: none is made up.
    if (c.matchesAddress && address.isEmpty()) continue;
    // The arguments must follow the order of the %@ marks: the organisation first, then the
    // address for the one format that has a second mark.
    QVariantList arguments{c.org};
    if (c.matchesAddress) arguments.append(address);
    // The numeric FIDs of the predicates compare with text attributes: compare as text.
    QString format = c.format;
    // Puts quotes around each number: "fid == 3000" becomes "fid == "3000"". The USAA entry has
    // two FIDs, so the loop changes both halves of its "or".
    for (const QString& fid : c.fids)
      format.replace(QStringLiteral("fid == ") + fid, QStringLiteral("fid == \"%1\"").arg(fid));
    const auto found = bankInfoFetch(context, format, arguments);
    for (kvp::ManagedObject* service : found)
      service->setValueForKey(c.version, QStringLiteral("protocol_version"));
    // The USAA entry has no bank name, so it only ever updates existing services.
    if (!found.isEmpty() || c.bankName.isEmpty() || address.isEmpty()) continue;
    kvp::ManagedObject* bank = context->insertNewObjectForEntityForName(QStringLiteral("Bank"));
    bank->setValueForKey(c.bankName, QStringLiteral("name"));
    kvp::ManagedObject* service =
        context->insertNewObjectForEntityForName(QStringLiteral("OnlineService"));
    service->setValueForKey(address, QStringLiteral("server_address"));
    service->setValueForKey(c.version, QStringLiteral("protocol_version"));
    service->setValueForKey(c.org, QStringLiteral("org"));
    service->setValueForKey(c.fids.first(), QStringLiteral("fid"));
    service->addRelatedObject(QStringLiteral("banks"), bank);
  }
  // All corrections are saved together after the loop.
  kvp::StoreError error;
  if (!context->save(&error)) {
    qWarning().noquote() << QStringLiteral("Error. %1").arg(error.localizedDescription());
    return false;
  }
  return true;
}
