#pragma once

#include "Decimal.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

class KvCDAccount;
class KvCDCategory;
class KvCDContact;

// Result lines equal in everything a consumer reads, counted and summed: the day, the account,
// the (merged) category, the contact, the transfer partner's account, the lower-cased transfer
// text, the tag text and the kind of line. The sum is exact; a converted group holds lines of one
// original amount each rounded on its own, so its sum is the sum of the rounded lines.
struct KvCAnalyserLineGroup {
  QDateTime date;
  KvCDAccount* account = nullptr;           // not owned
  KvCDCategory* category = nullptr;         // not owned; merged when the settings merge
  KvCDContact* transfer_contact = nullptr;  // not owned; none for a transfer between own accounts
  KvCDAccount* transferAccount = nullptr;   // not owned; the partner's account of a transfer
  KvCDContact* remitteeContact = nullptr;   // not owned; the line's own contact as stored
  QString transferText;                     // lower-cased
  QString transferTextAsWritten;            // the first met; not part of the key
  QString tags;
  QString type;  // empty for stored transactions taken as they are
  QString currency;
  QString originalCurrency;  // set for converted lines
  bool isCircaAmount = false;
  qint64 count = 0;
  kvp::Decimal sum;
};
