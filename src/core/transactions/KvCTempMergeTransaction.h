#pragma once

#include "ObjectID.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>

class KvCDBasisEntry;
class KvCDCategory;

// The state of one merge of two transactions between its questions: the two objects and the
// values chosen so far. Objects are kept as object IDs, never as pointers: a question can
// outlive its objects (the database closes, a sync deletes them), and the transactions manager
// reads each ID back and checks the object is still there before it goes on.
// Main thread only; shared by the buttons of the question on screen.
class KvCTempMergeTransaction {
 public:
  KvCTempMergeTransaction(KvCDBasisEntry* a, KvCDBasisEntry* b);

  const kvp::ObjectID& entryA() const { return m_entryA; }
  const kvp::ObjectID& entryB() const { return m_entryB; }
  // Null until chosen.
  const kvp::ObjectID& solverEntry() const { return m_solverEntry; }
  void setSolverEntry(KvCDBasisEntry* entry);
  bool solverIsA() const { return !m_solverEntry.isNull() && m_solverEntry == m_entryA; }
  QString solvedTitle() const { return m_solvedTitle; }
  void setSolvedTitle(const QString& title) { m_solvedTitle = title; }
  QString solvedCheckNumber() const { return m_solvedCheckNumber; }
  void setSolvedCheckNumber(const QString& number) { m_solvedCheckNumber = number; }
  // Null: no category.
  const kvp::ObjectID& solvedCategory() const { return m_solvedCategory; }
  void setSolvedCategory(KvCDCategory* category);
  // The payee: an ObjectID (counterpart, bank account, contact), a text, or invalid for none.
  QVariant solvedTransferObject() const { return m_solvedTransferObject; }
  void setSolvedTransferObject(const QVariant& payee);
  bool hasSolvedCategory() const { return m_hasSolvedCategory; }

 private:
  kvp::ObjectID m_entryA;
  kvp::ObjectID m_entryB;
  QString m_solvedTitle;
  QString m_solvedCheckNumber;
  kvp::ObjectID m_solverEntry;
  kvp::ObjectID m_solvedCategory;
  bool m_hasSolvedCategory = false;
  QVariant m_solvedTransferObject;
};

Q_DECLARE_METATYPE(std::shared_ptr<KvCTempMergeTransaction>)
