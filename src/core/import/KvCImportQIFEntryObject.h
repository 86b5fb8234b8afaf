#pragma once

#include "KvCImportQIFSplitEntryObject.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>
#include <vector>

// One transaction record of a QIF file, with its splits. Texts are absent when the file has no
// line for them. A plain record owned by the QIF importer.
class KvCImportQIFEntryObject {
 public:
  std::optional<QString> date;                     // "D", unchanged
  std::optional<QString> amount;                   // "T", without currency signs and leading blanks
  std::optional<QString> remittee;                 // "P"
  std::optional<QString> name;                     // "M", the memo
  std::optional<QString> checkNumber;              // "N"
  std::optional<QString> comment;                  // the "A" lines joined by line feeds
  KvCImportQIFCategoryObject* category = nullptr;  // "L" before any "[", not owned
  // The account an "L" value names in brackets: a transfer to it, never a category.
  std::optional<QString> transferAccountName;
  KvCImportQIFAccountObject* account = nullptr;  // the account block in force, not owned
  bool isCleared = false;                        // a "C" line, whatever it says
  std::vector<KvCImportQIFSplitEntryObject> splits;
  qsizetype line = 0;  // the file line the record starts on, from 1

  // Set by the entry phase.
  std::optional<QDateTime> realDate;
  std::optional<kvp::Decimal> realAmount;
  KvCImportQIFAccountObject* transferAccount = nullptr;
  bool markTransaction = false;
  bool isInactive = false;
  // The import identifier of the real date and amount.
  QString importIdentifier;
  // The import data of the record and their archive, made ahead on a helper thread.
  QVariantMap importData;
  QByteArray importDataArchive;

  void addSplitEntry(const KvCImportQIFSplitEntryObject& split) { splits.push_back(split); }
};
