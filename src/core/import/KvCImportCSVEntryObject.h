#pragma once

#include "Decimal.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

class KvCDAccount;
class KvCDBasisEntry;
class KvCDCategory;
class KvCDEntry;
class KvCTransactionsManager;

namespace kvp {
class ManagedObjectContext;
}

// One CSV row on its way into the ledger: the values the interpreter read from the row, each
// possibly missing. Made on the import thread, handed to the main thread with its batch; not
// thread-safe, one thread at a time.
class KvCImportCSVEntryObject {
 public:
#define KV_CSV_ENTRY_FIELD(Type, name, Setter)                \
  const std::optional<Type>& name() const { return name##_; } \
  void Setter(const std::optional<Type>& value) { name##_ = value; }
  KV_CSV_ENTRY_FIELD(QString, originalDataString, setOriginalDataString)
  KV_CSV_ENTRY_FIELD(QDateTime, entryDate, setEntryDate)
  KV_CSV_ENTRY_FIELD(kvp::Decimal, amount, setAmount)
  KV_CSV_ENTRY_FIELD(QString, name, setName)
  KV_CSV_ENTRY_FIELD(QString, remitteeDonor, setRemitteeDonor)
  KV_CSV_ENTRY_FIELD(QString, remitteeDonorIBANKTO, setRemitteeDonorIBANKTO)
  KV_CSV_ENTRY_FIELD(QString, remitteeDonorBICBLZ, setRemitteeDonorBICBLZ)
  KV_CSV_ENTRY_FIELD(QString, category, setCategory)
  KV_CSV_ENTRY_FIELD(QString, comment, setComment)
  KV_CSV_ENTRY_FIELD(QString, tags, setTags)
  KV_CSV_ENTRY_FIELD(QString, checkNumber, setCheckNumber)
  KV_CSV_ENTRY_FIELD(QString, transactionType, setTransactionType)
  KV_CSV_ENTRY_FIELD(QDateTime, valutaDate, setValutaDate)
  KV_CSV_ENTRY_FIELD(bool, marked, setMarked)
  KV_CSV_ENTRY_FIELD(bool, autoCategory, setAutoCategory)
#undef KV_CSV_ENTRY_FIELD

  // Not owned; set by the creation of the transaction, null otherwise.
  KvCTransactionsManager* transactionManager() const { return transactionManager_; }
  void setTransactionManager(KvCTransactionsManager* manager) { transactionManager_ = manager; }

  // The import identifier every file importer gives a transaction: the day as the US date
  // formatter writes it (month/day/year, no leading zeros), "#", the amount as the US number
  // formatter writes it ("," grouping, "." and two fraction digits): 3/7/2014#-1,234.50.
  // A null text when the date or the amount is missing, which no stored identifier equals.
  static QString importIdentifierForDateAmount(const std::optional<QDateTime>& date,
                                               const std::optional<kvp::Decimal>& amount);

  // Creates the transaction of this entry in `account` through `manager`, with every field
  // that is present, the import identifier, the newly-imported mark, the category found or
  // created from the path and the import data of source "csv_transaction". Null without
  // manager, account, date or amount, or when the ledger makes none. A transaction to be
  // categorised by key words is categorised at once, or, when `toCategorise` is given, added to
  // it for the caller to categorise with the rest of its batch: the categories are then looked
  // at once per batch rather than once per transaction. Main thread only.
  KvCDEntry* createEntryWithTransactionManagerForAccount(
      KvCTransactionsManager* manager, KvCDAccount* account,
      QList<KvCDBasisEntry*>* toCategorise = nullptr);
  // The import data of `entry`: the row text, the amount, date and value date, title,
  // partner text, BIC and IBAN, each only when present.
  QVariantMap importInfoDictForEntry(const KvCDEntry* entry) const;
  // Makes ahead, on the import thread, the import data an entry created from this object is
  // expected to carry and its archive; creation stores that archive when the entry's import
  // data turn out equal (archiving is a large part of creating an entry).
  void prepareImportData();
  // The category of a path "level:level:…", each level matched case-insensitively as
  // literal text ("*" and "?" are ordinary characters), missing levels created. Null for an
  // empty path or without context. Main thread only.
  KvCDCategory* findCategoryForCategoryString(const QString& path) const;
  // The category of the last of `levels` below `category`, found or created.
  KvCDCategory* categoryHasSubCategories(KvCDCategory* category, const QStringList& levels) const;
  // The first of `categories` whose name equals `name` ignoring case; null when none does.
  static KvCDCategory* subCategoryWithNameInArray(const QString& name,
                                                  const QList<KvCDCategory*>& categories);
  // A chain of new categories below `category`; the last one (null when `names` is empty).
  KvCDCategory* addSubCategoriesToCategory(const QStringList& names, KvCDCategory* category) const;

  // The transfer text of the row: the partner, followed by the IBAN or account number and
  // the BIC or bank code in brackets when either is given ("partner (IBAN, BIC)"); null
  // without a partner.
  QString transferText() const;

 private:
  std::optional<QString> originalDataString_;
  std::optional<QDateTime> entryDate_;
  std::optional<kvp::Decimal> amount_;
  std::optional<QString> name_;
  std::optional<QString> remitteeDonor_;
  std::optional<QString> remitteeDonorIBANKTO_;
  std::optional<QString> remitteeDonorBICBLZ_;
  std::optional<QString> category_;
  std::optional<QString> comment_;
  std::optional<QString> tags_;
  std::optional<QString> checkNumber_;
  std::optional<QString> transactionType_;
  std::optional<QDateTime> valutaDate_;
  std::optional<bool> marked_;
  std::optional<bool> autoCategory_;
  KvCTransactionsManager* transactionManager_ = nullptr;
  QVariantMap preparedImportData_;
  QByteArray preparedArchive_;
};
