/*
 * Runs a selection list in a modal sheet and hands the chosen row to a subclass, which supplies
 * the row count, the cell contents and the handling of the result. Clicks and keys reach the table
 * through eventFilter, which then brings the button and cell colours in line with the new
 * selection. show() installs a completion that only deletes the controller; userDidSelect replaces
 * it with one that delivers the row first. Both run from the event loop after the sheet has given
 * the view back.
 */
#include "KvImportSelectionGuiCtrl.h"

#include <QtCore/QPointer>

#include <QtCore/QEvent>

#include <cmath>

#include "KvButton.h"
#include "KvImportSelectionCellView.h"
#include "KvImportSelectionView.h"
#include "KvImportSheetWindow.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"

KvImportSheetWindow* KvImportSelectionGuiCtrl::sheetWindow() const { return window_; }

KvImportSelectionGuiCtrl::KvImportSelectionGuiCtrl(QObject* parent)
    : QObject(parent),
      view_(std::make_unique<KvImportSelectionView>(QRectF(0, 0, kSheetWidth, 200))) {
  KvTableView* table = view_->tableView();
  table->setDataSource(this);
  table->osxTableView()->installEventFilter(this);
  view_->okButton()->setKeyEquivalent(QStringLiteral("\r"));
  view_->okButton()->setActionForTarget(QStringLiteral("userDidSelect"), this,
                                        [this](const QVariant&) { userDidSelect(); });
  view_->cancelButton()->setActionForTarget(QStringLiteral("userDidCancelSelection"), this,
                                            [this](const QVariant&) { userDidCancelSelection(); });
}

KvImportSelectionGuiCtrl::~KvImportSelectionGuiCtrl() {
  // The subclass part is already destroyed here, so the table must stop asking for rows before the
  // view goes: rowCount and fillCell can no longer be answered.
  if (view_ && view_->tableView()) {
    view_->tableView()->setDataSource(nullptr);
    view_->tableView()->osxTableView()->removeEventFilter(this);
  }
  if (window_) {
    // The sheet may still hold the view: it gives it back before the view goes.
    window_->setCompletion(nullptr);
    delete window_.data();
  }
}

KvImportSelectionView* KvImportSelectionGuiCtrl::selectionView() const { return view_.get(); }

void KvImportSelectionGuiCtrl::reloadRows() {
  view_->tableView()->reloadData();
  selectionDidChange();
}

void KvImportSelectionGuiCtrl::selectRow(int row) {
  KvOsxTableView* inner = view_->tableView()->osxTableView();
  if (row >= 0 && row < rowCount())
    inner->selectRowIndexes({row}, false);
  else
    inner->deselectAll();
  selectionDidChange();
}

void KvImportSelectionGuiCtrl::selectionDidChange() {
  const std::set<int> now = view_->tableView()->osxTableView()->selectedRowIndexes();
  // The button is refreshed even if the selection is unchanged; only the costlier reload of the
  // cells is skipped.
  view_->updateButtonsEnableState();
  if (now == lastSelection_) return;
  // Stored before the reload, so a nested call with the same selection stops at the comparison
  // above.
  lastSelection_ = now;
  // The cells draw the selection in their colours.
  view_->tableView()->reloadData();
}

void KvImportSelectionGuiCtrl::show() {
  if (shown_) return;
  shown_ = true;
  const double height = std::ceil(view_->neededHeightForWidth(kSheetWidth).value_or(200));
  // The sheet takes its fixed size from the view when it is constructed, so the view must have its
  // final height first.
  view_->setFrame(QRectF(0, 0, kSheetWidth, height));
  auto* window = new KvImportSheetWindow(windowToShowIn_, view_.get(), false);
  window_ = window;
  window->setEscapeAction([this] { userDidCancelSelection(); });
  window->setReturnAction([this] { userDidSelect(); });
  window->setCompletion([self = QPointer<KvImportSelectionGuiCtrl>(this)](int) {
    // The sheet took the view as a child; it gave it back before this runs. A controller
    // deleted meanwhile (with its parent) is not reached.
    if (self) self->deleteLater();
  });
  window->show();
  view_->tableView()->setFocus();
}

void KvImportSelectionGuiCtrl::userDidSelect() {
  const int row = view_->selectedRow();
  // Return and a double click arrive here even with nothing selected; the sheet then stays open.
  if (row < 0 || row >= rowCount()) return;
  if (window_) {
    // This must be set before endSheet, which moves the completion out and queues it. A repeated
    // call finds the sheet ended, and its new completion is never run, so the row goes out once.
    window_->setCompletion([self = QPointer<KvImportSelectionGuiCtrl>(this), row](int) {
      if (!self) return;
      self->deliverRow(row);
      self->deleteLater();
    });
    window_->endSheet(1);
  } else {
    deliverRow(row);
  }
}

void KvImportSelectionGuiCtrl::userDidCancelSelection() {
  // After a choice or an earlier cancel the window can live on for a moment; this keeps canceled()
  // from running then.
  if (window_ && window_->hasEnded()) return;
  canceled();
  if (window_) window_->endSheet(0);
}

int KvImportSelectionGuiCtrl::numberOfRowsInTableView(KvTableView&) { return rowCount(); }

std::optional<double> KvImportSelectionGuiCtrl::heightOfRow(KvTableView&, int) {
  return kRowHeight;
}

QWidget* KvImportSelectionGuiCtrl::viewForRow(KvTableView& table, int row) {
  auto* cell = new KvImportSelectionCellView(QRectF(0, 0, kSheetWidth - 16, kRowHeight));
  cell->setObjectName(QStringLiteral("selectionCell"));
  fillCell(*cell, row);
  // The style is fixed when the cell is made, which is why selectionDidChange reloads the table.
  cell->setBackgroundStyle(table.osxTableView()->selectedRowIndexes().count(row) ? 1 : 0);
  return cell;
}

bool KvImportSelectionGuiCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (view_ && watched == view_->tableView()->osxTableView()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::KeyPress: {
        // The table takes the click or key first; the buttons follow its new selection.
        QPointer<QObject> guard(watched);
        // Calling event() directly bypasses the event filters, so this does not recurse. Returning
        // true keeps Qt from giving the table the same event again; the guard covers a table
        // deleted while handling it.
        watched->event(event);
        if (guard) selectionDidChange();
        return true;
      }
      case QEvent::MouseButtonDblClick: {
        QPointer<QObject> guard(watched);
        watched->event(event);
        if (guard) {
          selectionDidChange();
          userDidSelect();
        }
        return true;
      }
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}
