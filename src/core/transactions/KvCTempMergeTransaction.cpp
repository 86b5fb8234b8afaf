/*
 * Records the two entries and the choices of a merge, turning each entry or category pointer into
 * its object ID and a null pointer into a null ID.
 */
#include "KvCTempMergeTransaction.h"

#include "KvCDBasisEntry.h"
#include "KvCDCategory.h"

KvCTempMergeTransaction::KvCTempMergeTransaction(KvCDBasisEntry* a, KvCDBasisEntry* b)
    : m_entryA(a ? a->objectID() : kvp::ObjectID()),
      m_entryB(b ? b->objectID() : kvp::ObjectID()) {}

void KvCTempMergeTransaction::setSolverEntry(KvCDBasisEntry* entry) {
  m_solverEntry = entry ? entry->objectID() : kvp::ObjectID();
}

void KvCTempMergeTransaction::setSolvedCategory(KvCDCategory* category) {
  m_solvedCategory = category ? category->objectID() : kvp::ObjectID();
  // Set for a null category too, so that choosing none differs from not having chosen yet.
  m_hasSolvedCategory = true;
}

void KvCTempMergeTransaction::setSolvedTransferObject(const QVariant& payee) {
  m_solvedTransferObject = payee;
}
