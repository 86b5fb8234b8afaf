#pragma once

#include "KvError.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

class KvCDAccountRelationship;
class KvCDContact;
class KvCOpenDatabaseManager;

namespace kvp {
class ManagedObject;
}

// What an open database calls on the contact manager. The manager's subsystem implements it and the
// application's factory (KvCEntityManagerFactory) makes it; the defaults are the least
// behaviour that lets a database open, save and close without that subsystem.
// Main thread only; the handle owns it.
class KvCContactManagerInterface {
 public:
  virtual ~KvCContactManagerInterface() = default;
  // GUI refresh after an undo or redo.
  virtual void reloadContactsFromMOC() {}
  virtual void guiUpdatePersonsList() {}
  virtual void guiUpdateCompaniesList() {}
  virtual bool contactImagesGarbageCollectorSlice() { return true; }
  virtual void resetGarbageCollectorCaches() {}
  virtual void openDatabaseManagerWillDeallocate() {}
  // ---- Searches of the completion lists; none when nothing matches (and without the subsystem).
  // The contacts whose names match the text.
  virtual std::optional<QList<KvCDContact*>> searchDatabaseContacts(const QString& /*text*/) {
    return std::nullopt;
  }
  // The bank accounts with an account number, IBAN, bank code or BIC of the contacts matching
  // the name, in the contacts' order; a limit of 0 or less is none.
  virtual std::optional<QList<KvCDAccountRelationship*>> searchAccountRelationsForNameFetchLimt(
      const QString& /*name*/, qint64 /*limit*/) {
    return std::nullopt;
  }
  // ---- Building contents (the demo database); null or false without the subsystem.
  virtual KvCDContact* addNewContact() { return nullptr; }
  virtual bool setIsPersonForContact(bool /*isPerson*/, KvCDContact* /*contact*/) { return false; }
  virtual bool setNicknameForContact(const QString& /*value*/, KvCDContact* /*contact*/) {
    return false;
  }
  virtual bool setCompanyNameForContact(const QString& /*value*/, KvCDContact* /*contact*/) {
    return false;
  }
  // A bank relation in the country of the current locale.
  virtual KvCDAccountRelationship*
  addAccountRelationshipInStandardCountryWithBankIDAccountIDBankNameBICIBANTypeForContact(
      const QString& /*bankID*/, const QString& /*accountID*/, const QString& /*bankName*/,
      const QString& /*bic*/, const QString& /*iban*/, const QString& /*type*/,
      KvCDContact* /*contact*/) {
    return nullptr;
  }
};
