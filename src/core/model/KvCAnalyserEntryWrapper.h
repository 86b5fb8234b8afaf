#pragma once

#include "Decimal.h"
#include "ObjectID.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

class KvCDAccount;
class KvCDBasisEntry;
class KvCDCategory;
class KvCDContact;

// An entry or split as an analysis counts it: its amount with the analysis' sign and, when
// converted, in the analysed currency (`isCircaAmount` when the conversion used a rate other
// than the entry's day). `isPlainEntry` tells that the object stands for the entry itself
// (no split, no conversion). The entity pointers belong to the context the analyser read;
// `originalManagedObjectID` carries the entry across threads. A value: copy freely.
class KvCAnalyserEntryWrapper {
 public:
  kvp::Decimal amount;
  bool isCircaAmount = false;
  bool isPlainEntry = false;
  KvCDCategory* category = nullptr;
  KvCDContact* transfer_contact = nullptr;
  KvCDBasisEntry* originalEntry = nullptr;
  kvp::ObjectID originalManagedObjectID;
  // The analysed currency, the account's own when it differs, and the localised kind of line
  // (transaction, split, remainder; transfer or not).
  QString currency;
  QString originalCurrency;
  QString type;
  // The entry's day and account (a split's are its transaction's) and its own tag text.
  QDateTime date;
  KvCDAccount* account = nullptr;
  QString tags;
  // The category's and contact's IDs, kept when the objects are replaced for another context.
  kvp::ObjectID categoryID;
  kvp::ObjectID contactID;
  // The line's own transfer fields as the analyser read them (`entryFieldsRead`), so that a
  // reader need not load `originalEntry`: whether it is a transfer, the partner's account (a
  // partner may have none), its contact as stored and its transfer text as written.
  bool entryFieldsRead = false;
  bool isTransfer = false;
  KvCDAccount* transferAccount = nullptr;
  KvCDContact* remitteeContact = nullptr;
  QString transferText;
  // A line no rate converts into the analysed currency: it counts for nothing, and its amount
  // and `currency` stay those of its account.
  bool notConverted = false;
};
