#pragma once

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <optional>

class KvCContactManager;
class KvCContactMergeGuiProtocol;
class KvCDContact;
class KvCOpenDatabaseManager;

namespace kvp {
class ManagedObject;
}  // namespace kvp

// Merges two or more contacts into a new one: the values on which they agree are taken, every
// conflict is put to the GUI one at a time, and only when the last is settled does the database
// change (finishMerge, inside one batch of the transactions manager): details, bank relations,
// entries and analysis filters move to the new contact and the old contacts are deleted.
// Conflicts are asked in the order of their types. Until then nothing changes; cancelling,
// an error, or an old contact deleted meanwhile ends the merge without change.
//
// The GUI and the open database are not owned (the database is held weakly). The merge must
// stay alive until mergeFinished. Main thread only. Copying is switched off.
class KvCContactMergeManager {
 public:
  enum ConflictType {
    FirstName = 1,
    LastName = 2,
    NickName = 3,
    CompanyName = 4,
    NamePrefix = 5,
    NameSuffix = 6,
    IsPerson = 7,
    Color = 8,
    Image = 9,
  };

  // `contacts` may hold objects that are not contacts (the merge then ends with an error).
  KvCContactMergeManager(const QList<kvp::ManagedObject*>& contacts,
                         KvCOpenDatabaseManager* database, KvCContactMergeGuiProtocol* gui);
  ~KvCContactMergeManager();
  KvCContactMergeManager(const KvCContactMergeManager&) = delete;
  KvCContactMergeManager& operator=(const KvCContactMergeManager&) = delete;

  void startMerge();
  void cancelMerge();
  // Ignored once the merge has finished.
  void solveConflictWithTypeWithIndex(int type, qsizetype index);

  bool isFinished() const { return m_isFinished; }
  bool errorOccured() const { return m_errorOccured; }
  KvCDContact* mergedContact() const { return m_mergedContact; }
  // The open conflicts by type (candidate values as given to the GUI).
  const QMap<int, QVariantList>& conflictedParameters() const { return m_conflicts; }

  void runFirstMergePass();
  void solveNextConflict();
  void finishMerge();
  bool createMergedContactFromMergeDict();
  void mergeAnalyserObjectRelations();
  void deleteContactsToMerge();

 private:
  KvCContactManager* contactManager() const;
  // The contacts to merge as they are now; false when one is gone or deleted.
  bool currentContacts(QList<KvCDContact*>* contacts) const;
  void mergeName(int type, const QString& key);
  void mergeIsPerson();
  void mergeComment();
  void mergeKeywords();
  void mergeColor();
  void mergeImage();
  void moveDetails(KvCContactManager* manager);

  QList<kvp::ManagedObject*> m_initialObjects;  // as given; owned by their context
  QList<KvCDContact*> m_contacts;  // the resolved contacts while the merge changes the database
  QPointer<KvCOpenDatabaseManager> m_database;
  KvCContactMergeGuiProtocol* m_gui;  // not owned
  std::optional<QVariantMap> m_mergedContactDict;
  QMap<int, QVariantList> m_conflicts;
  KvCDContact* m_mergedContact = nullptr;
  bool m_isFinished = false;
  bool m_errorOccured = false;
  bool m_canceledMerge = false;
};
