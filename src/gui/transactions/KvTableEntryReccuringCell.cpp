/*
 * Shows a symbol without a button on transactions that have a recurring rule, drawn again when the
 * selection style or the key path "recurring_rule" changes.
 */
#include "KvTableEntryReccuringCell.h"

#include "KvCDEntry.h"

KvTableEntryReccuringCell::KvTableEntryReccuringCell(const QRectF& frame, QWidget* parent)
    : KvTableEntryIconCell(frame, parent) {}

void KvTableEntryReccuringCell::updateDataFromEntry() {
  const KvCDEntry* entry = transaction();
  // A missing transaction and a missing rule end alike: the empty name removes the image view.
  if (entry && entry->recurring_rule())
    showSymbol(QStringLiteral("recurring_symbol.svg"), selectionColor());
  else
    showSymbol(QString(), KvColor());
}

void KvTableEntryReccuringCell::updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                                                     const QString& keyPath) {
  if (changesConcernEntry(entries, keyPath, QStringLiteral("recurring_rule")))
    updateDataFromEntry();
  KvTableBasisEntryCell::updateEntriesKeyPath(entries, keyPath);
}
