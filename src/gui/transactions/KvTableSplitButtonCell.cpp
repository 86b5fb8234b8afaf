/*
 * Shows a button with the number of splits on transactions that have any, and passes its clicks to
 * the list controller. The controller, which the cell does not own, also tells whether the splits
 * are shown. Count, open state and colour are set afresh at each update, so one button serves as
 * long as there are splits.
 */
#include "KvTableSplitButtonCell.h"

#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvSplitEntryButton.h"
#include "KvTransactionListGuiCtrl.h"

KvTableSplitButtonCell::KvTableSplitButtonCell(const QRectF& frame, QWidget* parent)
    : KvTableBasisEntryCell(frame, parent) {}

// Can be reached from the button's own action, through showOrHideSplits and updateDataFromEntry,
// hence deleteLater.
void KvTableSplitButtonCell::dropButton() {
  if (!button_) return;
  button_->hide();
  button_->deleteLater();
  button_ = nullptr;
}

KvTransactionListGuiCtrl* KvTableSplitButtonCell::transactionGuiCtrl() const { return listCtrl_; }
void KvTableSplitButtonCell::setTransactionGuiCtrl(KvTransactionListGuiCtrl* ctrl) {
  listCtrl_ = ctrl;
}

void KvTableSplitButtonCell::updateDataFromEntry() {
  setShowSplitLine(false);
  KvCDEntry* entry = transaction();
  const qsizetype splits = entry ? entry->splits().size() : 0;
  if (splits == 0) {
    dropButton();
    return;
  }
  if (!button_) {
    // Two points stay free above and below: in a 22-point row the button is 18 high.
    button_ = new KvSplitEntryButton(bounds().adjusted(0, 2, 0, -2), this);
    button_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    button_->setActionForTarget(QString::fromLatin1(kShowOrHideSplitsCommand), this,
                                [this](const QVariant&) { showOrHideSplits(); });
    button_->show();
  }
  button_->setCountOfSplits(unsigned(splits));
  button_->setOpened(listCtrl_ && listCtrl_->isSplitsShownForEntry(entry));
  // A newly built button has not been given the selection colour yet.
  updateSelectionStyleToIsSelected(isSelectedStyle());
}

void KvTableSplitButtonCell::updateDataFromSplitRemainderObject() {
  dropButton();
  setShowSplitLine(splitRemainderObject() != nullptr);
}

// Only the entry's own changes matter: the remainder row has no button to refresh.
void KvTableSplitButtonCell::updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                                                  const QString&) {
  // The key path is ignored, because the button depends on several attributes: the splits and
  // is_active.
  if (entry() && entries.contains(entry())) updateDataFromEntry();
}

void KvTableSplitButtonCell::removeFromSuperview() {
  // From here on clicks do nothing and the button shows as closed, until setTransactionGuiCtrl is
  // called again.
  listCtrl_ = nullptr;
  KvTableBasisEntryCell::removeFromSuperview();
}

void KvTableSplitButtonCell::updateSelectionStyleToIsSelected(bool selected) {
  if (!button_) return;
  const KvCDEntry* entry = transaction();
  const bool active = !entry || entry->is_active();
  if (selected) {
    const KvColor colour = KvColor::kavaroOrganizerSelectedFontColor();
    // A selected inactive transaction gets the same colour at 0.75 alpha.
    button_->setColor(active ? colour : colour.colorWithNewAlpha(0.75));
  } else {
    button_->setColor(std::nullopt);
  }
  button_->update();
}

void KvTableSplitButtonCell::showOrHideSplits() {
  KvCDEntry* entry = transaction();
  if (!entry || !listCtrl_) return;
  listCtrl_->showSplitsForEntry(entry);
  // Run after the controller has acted, so that the button takes over the new open state.
  updateDataFromEntry();
}
