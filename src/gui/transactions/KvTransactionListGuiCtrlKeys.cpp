#include <QtWidgets/QWidget>

#include "KvOsxTableView.h"
#include "KvSplitRemainderDummyObject.h"
#include "KvTableColumn.h"
#include "KvTableView.h"
#include "KvTransactionListGuiCtrl.h"

namespace {

// The entry or split a row shows, else null.
KvCDBasisEntry* keyRowEntry(const KvTransactionListGuiCtrl::RowObject& object) {
  if (const auto* entry = std::get_if<KvCDEntry*>(&object)) return *entry;
  if (const auto* split = std::get_if<KvCDSplitEntry*>(&object)) return *split;
  return nullptr;
}

// The entry whose split remainder a row shows, else null.
KvCDEntry* keyRowRemainderOf(const KvTransactionListGuiCtrl::RowObject& object) {
  const auto* remainder = std::get_if<std::shared_ptr<KvSplitRemainderDummyObject>>(&object);
  return remainder && *remainder ? (*remainder)->representedEntry() : nullptr;
}

}  // namespace

QWidget* KvTransactionListGuiCtrl::keysHolder() const {
  // The window's own: while a menu of a cell or a question is open it has the keys, and they
  // come back to what the window holds when it closes.
  return table_ ? table_->window()->focusWidget() : nullptr;
}

std::optional<KvTransactionListGuiCtrl::KeyPlace> KvTransactionListGuiCtrl::keyPlaceOfControl(
    const QWidget* control) const {
  if (!multiColumn_ || !table_ || !control) return std::nullopt;
  KvOsxTableView* inner = table_->osxTableView();
  const auto [column, row] = inner->cellHoldingView(control);
  const std::optional<RowObject> object = objectAtIndex(row);
  if (!object || column < 0 || column >= inner->numberOfColumns()) return std::nullopt;
  int rank = 0;
  for (QWidget* stop : inner->keyControlsOfRow(row)) {
    if (stop == control || stop->isAncestorOf(control))
      return KeyPlace{*object, inner->tableColumns()[size_t(column)]->identifier(), rank};
    if (inner->cellHoldingView(stop).first == column) ++rank;
  }
  return std::nullopt;
}

int KvTransactionListGuiCtrl::rowOfKeyPlace(const KeyPlace& place) const {
  if (KvCDBasisEntry* entry = keyRowEntry(place.object)) return indexOfObject(entry);
  // A rebuild makes new remainder rows: the one of the same entry is the same row.
  if (KvCDEntry* of = keyRowRemainderOf(place.object))
    for (int row = 0; row < int(rows_.size()); ++row)
      if (keyRowRemainderOf(rows_[row]) == of) return row;
  return -1;
}

bool KvTransactionListGuiCtrl::giveKeysToPlace(const KeyPlace& place, int step) {
  if (!table_) return false;
  const int row = rowOfKeyPlace(place);
  if (row < 0) return false;
  KvOsxTableView* inner = table_->osxTableView();
  if (KvCDBasisEntry* entry = keyRowEntry(rows_[row]); entry && !selected_.contains(entry))
    osx_selectRowsInIndexSet({row});
  inner->scrollRowToVisible(row);
  const QList<QWidget*> stops = inner->keyControlsOfRow(row);
  if (stops.isEmpty()) return false;
  const int column = inner->columnWithIdentifier(place.column);
  // The place itself, or where it stood between the controls of the columns around it.
  int at = -1;
  int before = 0;
  int rank = 0;
  for (int i = 0; i < int(stops.size()) && at < 0; ++i) {
    const int stopColumn = inner->cellHoldingView(stops[i]).first;
    if (stopColumn < column) before = i + 1;
    if (stopColumn == column && rank++ == place.rank) at = i;
  }
  const int count = int(stops.size());
  const int from = at >= 0 ? at : (step > 0 ? before - 1 : before);
  QWidget* target = stops[((from + step) % count + count) % count];
  QWidget* focus = keysHolder();
  if (focus != target && !target->isAncestorOf(focus)) target->setFocus(Qt::TabFocusReason);
  return true;
}

void KvTransactionListGuiCtrl::keepKeysAt(const std::optional<KeyPlace>& place) {
  if (!place || !table_) return;
  const std::optional<KeyPlace> now = keyPlaceOfControl(keysHolder());
  const auto same = [&] {
    if (!now || now->column != place->column || now->rank != place->rank) return false;
    const KvCDBasisEntry* entry = keyRowEntry(place->object);
    return entry ? keyRowEntry(now->object) == entry
                 : keyRowRemainderOf(now->object) == keyRowRemainderOf(place->object);
  };
  if (same()) return;
  if (!giveKeysToPlace(*place, 0)) table_->osxTableView()->setFocus(Qt::OtherFocusReason);
}

bool KvTransactionListGuiCtrl::tableViewMoveKeysFromControl(KvTableView& table, QWidget& control,
                                                            int, int, bool next) {
  if (&table != table_.data()) return false;
  const std::optional<KeyPlace> place = keyPlaceOfControl(&control);
  if (!place) return false;
  // The end of the edit stores what was typed, and a change that moves the row or its day
  // rebuilds the rows at once: another entry may stand under the views after it. A question the
  // change asks keeps the keys until it is answered; they come back to the window's control.
  control.clearFocus();
  if (!table_) return true;
  if (!giveKeysToPlace(*place, next ? 1 : -1)) table_->osxTableView()->setFocus(Qt::TabFocusReason);
  return true;
}
