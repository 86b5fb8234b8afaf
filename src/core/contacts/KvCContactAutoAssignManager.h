#pragma once

#include <QtCore/QString>

class KvCContactManager;
class KvCDBasisEntry;

// Finds, for an entry imported by online banking, the contact whose bank relation has the
// partner's bank data, makes that relation the entry's transfer partner and remembers the
// partner's name lines as an other name of type "HBCI"; or creates such a contact. Only the
// "hbci_mt940" import data are read; they go into predicates as arguments only.
//
// Owned by its contact manager (a back reference, not owned). Main thread only.
class KvCContactAutoAssignManager {
 public:
  explicit KvCContactAutoAssignManager(KvCContactManager* contactManager);
  KvCContactAutoAssignManager(const KvCContactAutoAssignManager&) = delete;
  KvCContactAutoAssignManager& operator=(const KvCContactAutoAssignManager&) = delete;

  KvCContactManager* contactManager() const { return m_contactManager; }

  // True when a bank relation was assigned. Import values are compared after removing white
  // space and, for IBAN and BIC, upper-casing, as the relations store them. Of several matching
  // relations the first in primary-key order is taken.
  bool assignAutomaticContactToHBCIEntry(KvCDBasisEntry* entry);
  // The flag does not change the outcome.
  bool assignAutomaticContactToEntryOnlyWithHBCIImportData(KvCDBasisEntry* entry, bool onlyHBCI);
  // Creates a contact with one bank relation from the entry's import data and makes it the
  // entry's partner; false without the needed data.
  bool createContactFromEntryAndConnect(KvCDBasisEntry* entry);

  static QString importDataSource();  // "hbci_mt940"
  // The partner's name lines, trimmed, empty ones left out, joined by ", ".
  static QString partnerNameOfEntry(const KvCDBasisEntry* entry);

 private:
  KvCContactManager* m_contactManager;  // not owned; owns this object
};
