#pragma once

#include "Decimal.h"

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>

#include <memory>

class KvCDAccount;
class KvCDContact;

// One remittee row of a report: a contact, the other own account of transfers, or a
// counterparty known only by its transfer text (kept lower-cased, shown as first met).
struct KvCContactsStatsHolderObject {
  KvCDContact* contact = nullptr;  // not owned
  KvCDAccount* account = nullptr;  // not owned
  QString text;                    // lower-cased, for a text remittee
  QString storedDisplayName;       // set only for text remittees
  quint64 numberOfEntries = 0;
  kvp::Decimal sum;
  float percent = 0.0f;

  // The stored name, else the contact's or the account's name.
  QString displayName() const;
};
using KvCContactsStatsRows = QList<std::shared_ptr<KvCContactsStatsHolderObject>>;
Q_DECLARE_METATYPE(KvCContactsStatsRows)
