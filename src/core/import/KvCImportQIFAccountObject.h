#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>

class KvCDAccount;

// One account block of a QIF file ("!Account" … "^"): its name, statement line and type, and
// what the import made of it. A plain record owned by the QIF importer; not thread-safe (the
// import thread reads it while the main thread waits).
class KvCImportQIFAccountObject {
 public:
  enum Type : quint64 { Other = 0, Cash = 1, CreditCard = 2, Bank = 3 };

  QString name;
  QString statement;
  quint64 type = Other;
  // Cleared for a new account block without a known type, and for an account the user did
  // not tick; such an account's entries are not imported.
  bool importThisAccount = true;
  // ISO 4217 letter code: the locale's at first, the user's choice once the account is ticked.
  QString currencyCode;
  // Set by the account phase: the mapped or created database account (not owned).
  KvCDAccount* realAccount = nullptr;
  bool realAccountCreated = false;
};

Q_DECLARE_METATYPE(KvCImportQIFAccountObject*)
