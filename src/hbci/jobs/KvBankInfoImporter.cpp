/*
 * Turns the two published lists into a fresh store file. The German list is read first and creates
 * the banks; the FinTS list then attaches online services to them by bank code and creates a bank
 * for a code it does not find. Both steps insert into one shared context, and nothing is saved
 * until both have succeeded. A failure in either list or in the save removes the file, so no
 * half-filled directory is left behind.
 */
#include "KvBankInfoImporter.h"

#include "KvBankInfoBank.h"
#include "KvBankInfoManager.h"

#include "FetchRequest.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "PersistentStoreCoordinator.h"
#include "Predicate.h"
#include "StoreError.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QStringDecoder>

#include <utility>

namespace {

// The text of the fixed columns [first, last] of a German list line, trimmed.
QString columns(const QString& line, int first, int last) {
  // Both ends count from 0 and are inclusive, so (0, 7) takes eight characters.
  return line.mid(first, last - first + 1).trimmed();
}

// Latin-1 maps each byte to exactly one character, which keeps the fixed column positions of the
// German list valid for names with umlauts. `ok` tells an unreadable file from an empty one.
QStringList latin1Lines(const QString& path, bool* ok) {
  QFile file(path);
  *ok = file.open(QIODevice::ReadOnly);
  if (!*ok) {
    qWarning().noquote() << QStringLiteral("Cannot read %1").arg(path);
    return {};
  }
  qInfo().noquote() << QStringLiteral("Importing %1").arg(path);
  const QString text = QString::fromLatin1(file.readAll());
  // Splitting at the line feed and chopping a trailing carriage return accepts both kinds of line
  // ending.
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  return lines;
}

// Uses the same scale as the versions computed in `importFinTSList`, such as 300 for 3.0. An
// unknown text is logged and stored as 0; it does not stop the import.
qint64 pinTanVersion(const QString& text) {
  if (text == QLatin1String("FinTS V4.0")) return 400;
  if (text == QLatin1String("FinTS V3.0")) return 300;
  if (text == QLatin1String("HBCI 2.2 Erweiterung PIN/TAN V1.01")) return 220;
  qWarning().noquote() << QStringLiteral("Unknown PIN/TAN version: %1").arg(text);
  return 0;
}

}  // namespace

KvBankInfoImporter::KvBankInfoImporter(QString storePath) : storePath_(std::move(storePath)) {}

// The context goes first because it works on the coordinator.
KvBankInfoImporter::~KvBankInfoImporter() {
  context_.reset();
  coordinator_.reset();
}

bool KvBankInfoImporter::importGermanListFinTSList(const QString& germanListPath,
                                                   const QString& fintsListPath) {
  // Starts from an empty place, so entries of an earlier run cannot mix with the new ones.
  QFile::remove(storePath_);
  const auto model = KvBankInfoManager::managedObjectModel();
  if (model) coordinator_ = KvBankInfoManager::coordinatorForStoreAtPath(model, storePath_, true);
  if (!coordinator_) {
    qWarning().noquote() << QStringLiteral("Could not create managed context.");
    return false;
  }
  context_ = std::make_unique<kvp::ManagedObjectContext>();
  context_->setPersistentStoreCoordinator(coordinator_);
  // The order matters: the FinTS step looks up the banks that the German step has inserted. The
  // short circuit skips the second list once the first has failed.
  bool ok = (germanListPath.isEmpty() || importGermanList(germanListPath)) &&
            (fintsListPath.isEmpty() || importFinTSList(fintsListPath));
  if (ok) {
    kvp::StoreError error;
    ok = context_->save(&error);
    if (!ok) qWarning().noquote() << QStringLiteral("ERROR: %1").arg(error.localizedDescription());
  }
  // Context and coordinator are released before the file is removed, so neither still holds the
  // store at that point.
  context_.reset();
  coordinator_.reset();
  if (!ok) QFile::remove(storePath_);
  return ok;
}

// Depends on the order of the lines: a branch is linked to its main office only when that office
// came earlier and no other main office came between them.
bool KvBankInfoImporter::importGermanList(const QString& path) {
  bool ok = false;
  const QStringList lines = latin1Lines(path, &ok);
  if (!ok) return false;
  kvp::ManagedObject* lastMain = nullptr;
  for (const QString& line : lines) {
    // Older lists end before the IBAN-rule column.
    if (line.size() < 168) continue;
    // At least 168 characters are present from here on, so the direct reads at 158 and 159 and the
    // columns up to 167 exist. Only the IBAN rule needs a further length check.
    const QString code = columns(line, 0, 7);
    const bool isMain = line.at(8) == QLatin1Char('1');
    QString name = columns(line, 9, 66);
    QString city = columns(line, 72, 106);
    // Writes out abbreviated place names: "Frankfurt a Main" becomes "Frankfurt am Main". The
    // blanks on both sides keep letters inside words untouched.
    city.replace(QStringLiteral(" a "), QStringLiteral(" am "));
    city.replace(QStringLiteral(" b "), QStringLiteral(" bei "));
    QString bic = columns(line, 139, 149);
    kvp::ManagedObject* bank = context_->insertNewObjectForEntityForName(QStringLiteral("Bank"));
    ++bankCount_;
    bank->setValueForKey(code, QStringLiteral("bank_id"));
    // `importFinTSList` fetches banks by this same country value; the two must stay equal or it
    // would find none of them.
    bank->setValueForKey(280, QStringLiteral("country"));
    bank->setValueForKey(columns(line, 67, 71), QStringLiteral("zip_code"));
    bank->setValueForKey(city, QStringLiteral("city"));
    bank->setValueForKey(isMain, QStringLiteral("is_main_office"));
    // Comparing the code guards against linking a branch to the main office of another bank when
    // its own is not in the list.
    const bool branchOfLast =
        !isMain && lastMain && lastMain->stringValue(QStringLiteral("bank_id")) == code;
    if (branchOfLast) {
      bank->setRelatedObject(QStringLiteral("main_bank"), lastMain);
      // A value equal to the main office's is left out of the store; `KvBankInfoBank` fills it in
      // again through its fallback. A differing value is kept.
      if (name == lastMain->stringValue(QStringLiteral("name"))) name.clear();
      if (bic == lastMain->stringValue(QStringLiteral("bic"))) bic.clear();
    }
    if (!name.isEmpty()) bank->setValueForKey(name, QStringLiteral("name"));
    if (!bic.isEmpty()) bank->setValueForKey(bic, QStringLiteral("bic"));
    const QString method = columns(line, 150, 151);
    // A scratch record serves as converter. A malformed or empty code leaves its method unset, and
    // a valid one such as "A5" must come back unchanged from 105; otherwise the whole import
    // stops.
    KvBankInfoBank check;
    check.setPruefziffermethodeAsString(method);
    if (!check.pruefziffermethode() || check.pruefziffermethodeAsString() != method) {
      qWarning().noquote() << QStringLiteral("Pruefziffer Problem: %1 (%2)").arg(method, code);
      return false;
    }
    bank->setValueForKey(*check.pruefziffermethode(), QStringLiteral("pruefziffermethode"));
    // The position in the string gives the stored mark: 'A' is 1, 'D' 2, 'U' 3 and 'M' 4. With
    // another character the attribute stays unset.
    const int mark = QStringLiteral("ADUM").indexOf(line.at(158));
    if (mark >= 0) bank->setValueForKey(mark + 1, QStringLiteral("change_mark"));
    bank->setValueForKey(line.at(159) == QLatin1Char('1'), QStringLiteral("marked_to_delete"));
    // A field of eight zeros means that there is no follow-up code.
    const QString followUp = columns(line, 160, 167);
    if (!followUp.isEmpty() && followUp != QLatin1String("00000000"))
      bank->setValueForKey(followUp, QStringLiteral("follow_up_bank_id"));
    if (line.size() >= 174) {
      // The six digits are stored as one number: "004501" becomes 4501, rule 45 in version 1. The
      // standard rule "000100" and text that is no number leave the attribute unset.
      const QString rule = columns(line, 168, 173);
      bool number = false;
      const int value = rule.toInt(&number);
      if (number && rule != QLatin1String("000100"))
        bank->setValueForKey(value, QStringLiteral("iban_rule"));
    }
    // Set at the end, once the line has been accepted, so that the following lines compare with
    // this office.
    if (isMain) lastMain = bank;
  }
  return true;
}

bool KvBankInfoImporter::importFinTSList(const QString& path) {
  bool ok = false;
  const QStringList lines = latin1Lines(path, &ok);
  if (!ok) return false;
  // Every German bank by code, and the services by address, version and type (shared).
  QHash<QString, QList<kvp::ManagedObject*>> banksByCode;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Bank"));
  request.setPredicate(kvp::Predicate::withFormat(QStringLiteral("country == %@"), {280}));
  for (kvp::ManagedObject* bank :
       context_->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>()))
    banksByCode[bank->stringValue(QStringLiteral("bank_id"))] << bank;
  QHash<QString, kvp::ManagedObject*> services;
  // The hash slot is taken by reference and starts as null, so the first request creates the
  // service and stores it there. Later requests with the same three values get the same object,
  // and banks sharing a server share one entry.
  const auto serviceFor = [&](const QString& address, qint64 version, qint64 type) {
    const QString key = QStringLiteral("%1|%2|%3").arg(address).arg(version).arg(type);
    kvp::ManagedObject*& service = services[key];
    if (!service) {
      service = context_->insertNewObjectForEntityForName(QStringLiteral("OnlineService"));
      service->setValueForKey(KvBankInfoBank::removeUselessChars(address),
                              QStringLiteral("server_address"));
      service->setValueForKey(version, QStringLiteral("protocol_version"));
      service->setValueForKey(type, QStringLiteral("type"));
      ++serviceCount_;
    }
    return service;
  };
  for (const QString& line : lines) {
    const QStringList fields = line.split(QLatin1Char(';'));
    if (fields.size() < 22) continue;
    const QString code = fields.at(1).trimmed();
    if (code.isEmpty()) continue;
    // Also a reference into the hash: a bank created below is remembered, and a later line with
    // the same code adds to it and creates no second bank.
    QList<kvp::ManagedObject*>& banks = banksByCode[code];
    if (banks.isEmpty()) {
      kvp::ManagedObject* bank = context_->insertNewObjectForEntityForName(QStringLiteral("Bank"));
      ++bankCount_;
      bank->setValueForKey(code, QStringLiteral("bank_id"));
      bank->setValueForKey(280, QStringLiteral("country"));
      bank->setValueForKey(fields.at(2).trimmed(), QStringLiteral("name"));
      bank->setValueForKey(fields.at(3).trimmed(), QStringLiteral("city"));
      bank->setValueForKey(true, QStringLiteral("is_main_office"));
      banks << bank;
    }
    QList<kvp::ManagedObject*> offered;
    // The second address field counts only when the first is empty.
    QString host = fields.at(6).trimmed();
    if (host.isEmpty()) host = fields.at(7).trimmed();
    QString versionText = fields.at(8).trimmed();
    // Brings differing spellings to one scale: "3.0" becomes 30 and then 300, "2.2" becomes 220,
    // and "300" stays as it is. Text that is no number gives 0.
    versionText.remove(QLatin1Char('.'));
    qint64 version = versionText.toLongLong();
    if (version > 0 && version < 100) version *= 10;
    if (!host.isEmpty())
      for (int type = 0; type <= 10; ++type) {
        // Fields 9 to 19 are flags for the types 0 to 10. Any text other than empty, "0" or "nein"
        // counts as offered.
        const QString flag = fields.at(9 + type).trimmed();
        if (!flag.isEmpty() && flag != QLatin1String("0") && flag != QLatin1String("nein"))
          offered << serviceFor(host, version, type);
      }
    const QString url = fields.at(20).trimmed();
    // This address is stored as type 11, outside the range of the flags above. One that does not
    // start with https is logged and dropped, but the line's other services are kept.
    if (!url.isEmpty()) {
      if (!url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        qWarning().noquote() << QStringLiteral("Not https, left out: %1 (%2)").arg(url, code);
      else
        offered << serviceFor(url, pinTanVersion(fields.at(21).trimmed()), 11);
    }
    // Each service is linked to all banks of the code, branches as well as the main office.
    for (kvp::ManagedObject* service : offered)
      for (kvp::ManagedObject* bank : banks)
        service->addRelatedObject(QStringLiteral("banks"), bank);
  }
  return true;
}
