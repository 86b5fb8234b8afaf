#pragma once

#include "KvError.h"

#include <QtCore/QList>
#include <QtCore/QPointer>

#include <memory>

class KvCDBasisEntry;
class KvCOpenDatabaseManager;

// Runs the automatic contact assignment over entries chosen by the user and asks before it
// creates contacts. Make it with std::make_shared: a question it asks holds it (and the object
// IDs of the entries to create contacts for) until the question is answered or dropped. The open
// database is not owned and held weakly. Main thread only.
class KvCAutoAssignContactManager
    : public std::enable_shared_from_this<KvCAutoAssignContactManager> {
 public:
  explicit KvCAutoAssignContactManager(KvCOpenDatabaseManager* database);

  // Whether the entry has online-banking import data with a non-empty bank and account.
  static bool hasImportDataToCreateContactFor(const KvCDBasisEntry* entry);
  // Matches each entry; for those left that carry bank data it asks the user (presented with
  // the database's presentError); when none matched and nothing can be created, an information
  // is chained into `error`.
  void assignContactToEntriesError(const QList<KvCDBasisEntry*>& entries, KvErrorPtr* error);
  void assignContactToEntries(const QList<KvCDBasisEntry*>& entries) {
    assignContactToEntriesError(entries, nullptr);
  }
  // The question's action: match each entry again, else create a contact for it. Entries that
  // no longer exist are skipped.
  void createContactsFromEntries(const QList<KvCDBasisEntry*>& entries);

 private:
  QPointer<KvCOpenDatabaseManager> m_database;
};
