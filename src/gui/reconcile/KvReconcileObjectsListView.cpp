/*
 * Shows the periods of an account in a grouped table with three buttons, and keeps the table's
 * selection and the controller's current period in step. The rows come from
 * KvReconcileObjectsList, and this view is the table's data source. Selection changes end in
 * tableViewSelectionDidChange, which remembers the period, enables the buttons and tells the
 * controller. Reloads set ignoreSelectionChange_ for their duration and then select the wanted
 * period again, since row numbers may have moved. The buttons only pass requests to the
 * controller.
 */
#include "KvReconcileObjectsListView.h"

#include "FontTable.h"

#include <QtCore/QEvent>

#include "KvButton.h"
#include "KvCDReconcile.h"
#include "KvLabel.h"
#include "KvOsxTableView.h"
#include "KvReconcileGuiCtrl.h"
#include "KvReconcileObjectCellView.h"
#include "KvReconcileObjectHeaderCellView.h"
#include "KvReconcileObjectsList.h"
#include "KvTableView.h"
#include "KvTransactionListDrawing.h"
#include "KvTransactionListRowView.h"
#include "KvViewBorderedContainerView.h"
#include "Localization.h"
#include "SVGData.h"

namespace {

// Views are requested from the table under these identifiers, and a newly made view gets the same
// string as its object name.
const QString kRowViewIdentifier = QStringLiteral("selectionRowView");
const QString kHeaderIdentifier = QStringLiteral("ReconcileHeaderCellView");
const QString kCellIdentifier = QStringLiteral("ReconcileCellView");

// Tints a copy so that the shared SVG keeps its own colours; gives null when there is no SVG of
// that name.
std::shared_ptr<SVGData> tinted(const char* name, const KvColor& color) {
  const std::shared_ptr<SVGData> shared =
      SVGData::svgNamed(QStringLiteral("svg/") + QString::fromLatin1(name));
  if (!shared) return nullptr;
  std::shared_ptr<SVGData> svg = shared->copyWithZone();
  svg->setMainColor(color.systemColor());
  return svg;
}

QFont lightFont(double size) {
  return kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"), size);
}

}  // namespace

KvReconcileObjectsListView::KvReconcileObjectsListView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  reconcilesTitelLabel_ = new KvLabel(QRectF(0, 0, 10, 10), this);
  reconcilesTitelLabel_->setText(KvTransactionListDrawing::core("_RECONCILE_TIME_SPACES_TITLE"));
  reconcilesTitelLabel_->setFont(lightFont(18));
  reconcilesTitelLabel_->setTextColor(KvColor::kavaroEntryInspectorLabelColor());
  reconcilesTitelLabel_->show();

  borderedContainerView_ = new KvViewBorderedContainerView(QRectF(0, 0, 10, 10), this);
  borderedContainerView_->setBorderWidth(1);
  borderedContainerView_->setBorderColor(KvColor::lightGrayColor());
  borderedContainerView_->show();
  reconcileObjectsTableView_ = new KvTableView(QRectF(0, 0, 10, 10));
  reconcileObjectsTableView_->setDataSource(this);
  reconcileObjectsTableView_->osxTableView()->setAllowsMultipleSelection(false);
  reconcileObjectsTableView_->osxTableView()->setAllowsEmptySelection(false);
  // The filter lets eventFilter correct the selection after the table has handled a mouse press or
  // a key.
  reconcileObjectsTableView_->osxTableView()->installEventFilter(this);
  const QColor background = KvColor::kavaroTransactionListBackgroundColor().systemColor();
  QPalette palette = reconcileObjectsTableView_->viewport()->palette();
  palette.setColor(QPalette::Base, background);
  palette.setColor(QPalette::Window, background);
  reconcileObjectsTableView_->viewport()->setPalette(palette);
  reconcileObjectsTableView_->viewport()->setAutoFillBackground(true);
  borderedContainerView_->setContentView(reconcileObjectsTableView_);
  reconcileObjectsTableView_->show();

  // Makes a button with the common look and ties it to a callback. The callback is captured by
  // value because it runs on a later click, when this helper's parameters no longer exist.
  const auto button = [this](const char* svg, const KvColor& color, const char* tooltip,
                             const QString& action, std::function<void()> run) {
    auto* b = new KvButton(QRectF(0, 0, 40, 26), this);
    b->setButtonStyle(5);
    b->setSvgMaxSize(QSizeF(26, 26));
    b->setSvgData(tinted(svg, color));
    b->setToolTip(kvp::tr(tooltip, "KvTooltipsLocalizable"));
    b->setActionForTarget(action, nullptr, [run](const QVariant&) { run(); });
    b->show();
    return b;
  };
  addReconcileButton_ = button("add.svg", KvColor::blackColor(), "_RECONCILE_ADD_PERIOD_BTN",
                               QStringLiteral("addReconcile:"), [this] { addReconcile(); });
  addReconcileIntelligentButton_ =
      button("reconcile_fast_add.svg", KvColor::blackColor(), "_RECONCILE_ADD_NEXT_PERIOD_BTN",
             QStringLiteral("addReconcileIntelligent:"), [this] { addReconcileIntelligent(); });
  addReconcileIntelligentButton_->setEnabled(false);
  removeReconcileButton_ =
      button("delete.svg", KvColor::grayColor(), "_RECONCILE_DELETE_PERIOD_BTN",
             QStringLiteral("removeReconcile:"), [this] { removeReconcile(); });
  removeReconcileButton_->setEnabled(false);
  // Both dependent buttons are disabled by now, so this replaces their first icons with grey ones.
  updateButtonIcons();
  layoutSubviews();
}

// Child widgets are deleted by the base class after this body has run. The table is detached first
// so that it can't call a data source or event filter whose own part is already destroyed.
KvReconcileObjectsListView::~KvReconcileObjectsListView() {
  if (reconcileObjectsTableView_) {
    reconcileObjectsTableView_->setDataSource(nullptr);
    reconcileObjectsTableView_->osxTableView()->removeEventFilter(this);
  }
}

void KvReconcileObjectsListView::layoutSubviews() {
  const double w = bounds().width();
  const double h = bounds().height();
  // 71 is the height taken by the title above and the buttons below. With a height of 400 the list
  // is 329 high and runs from 34 to 363, and the buttons start at 367. With a width of 300 they
  // stand at x 162, 206 and 250, which leaves gaps of 4 and a right margin of 10.
  const double c = std::max(0.0, h - 71);
  reconcilesTitelLabel_->setFrame(QRectF(10, 10, std::max(0.0, w - 20), 21));
  borderedContainerView_->setFrame(QRectF(10, 34, std::max(0.0, w - 20), c));
  removeReconcileButton_->setFrame(QRectF(w - 50, c + 38, 40, 26));
  addReconcileIntelligentButton_->setFrame(QRectF(w - 94, c + 38, 40, 26));
  addReconcileButton_->setFrame(QRectF(w - 138, c + 38, 40, 26));
}

// ---- Periods -----------------------------------------------------------------------------------

void KvReconcileObjectsListView::updateReconcilesForNewAccount(
    const QList<KvCDReconcile*>& reconciles, bool /*newAccount*/) {
  const qsizetype oldCount = reconcileObjectList_ ? reconcileObjectList_->reconcilesCount() : 0;
  // A copy of the old periods, taken before the rebuild replaces them; it is needed below to find
  // out which period is new.
  const QList<KvCDReconcile*> oldReconciles =
      reconcileObjectList_ ? reconcileObjectList_->currentReconciles() : QList<KvCDReconcile*>();
  if (reconcileObjectList_)
    reconcileObjectList_->rebuildWithAvailableReconciles(reconciles);
  else
    reconcileObjectList_ = std::make_unique<KvReconcileObjectsList>(reconciles);
  const qsizetype newCount = reconcileObjectList_->reconcilesCount();
  // A longer list means periods were added. If it grew by exactly one, say from 3 to 4, the new
  // period becomes the selection. If it grew by more, the old selection is dropped and the first
  // period is taken further down.
  if (newCount > oldCount && oldCount > 0) {
    lastSelected_ = nullptr;
    if (newCount - oldCount == 1) {
      for (KvCDReconcile* reconcile : reconciles) {
        if (!oldReconciles.contains(reconcile)) {
          lastSelected_ = reconcile;
          break;
        }
      }
    }
  }
  // The remembered period may no longer be in the list, so up to here its pointer is only
  // compared, not followed. If it has no row, the newest period of the same mode replaces it:
  // after a selected month is deleted, the newest remaining month is selected.
  if (lastSelected_ && indexOfReconcileObjectForSelection(lastSelected_) < 0)
    lastSelected_ = reconcileObjectList_->nextReconcileForTimePeriod(lastSelectedPeriod_);
  if (!lastSelected_ && !reconciles.isEmpty()) lastSelected_ = reconciles.first();
  if (lastSelected_) lastSelectedPeriod_ = lastSelected_->period_modus();
  // While the table reloads, its selection doesn't yet match the new rows. The flag makes
  // tableViewSelectionDidChange return at once, so the controller isn't switched to a wrong period
  // in between.
  ignoreSelectionChange_ = true;
  reconcileObjectsTableView_->reloadData();
  ignoreSelectionChange_ = false;
  // Without a row to select, the handler is still called, so that the buttons and the controller
  // follow the new state.
  const int row = indexOfReconcileObjectForSelection(lastSelected_);
  if (row >= 0)
    selectRow(row);
  else
    tableViewSelectionDidChange();
}

// Reloads the table and selects the given period at its new row. If it is null or has no row, the
// method stops after the reload and the controller isn't told anything.
void KvReconcileObjectsListView::reloadAndRestoreSelection(KvCDReconcile* keep) {
  ignoreSelectionChange_ = true;
  reconcileObjectsTableView_->reloadData();
  ignoreSelectionChange_ = false;
  const int row = keep ? indexOfReconcileObjectForSelection(keep) : -1;
  if (row < 0) return;
  if (guiCtrl_ && guiCtrl_->currentReconcile() == keep) {
    // The controller shows this period already: the row is selected again, nothing reloads.
    reconcileObjectsTableView_->osxTableView()->selectRowIndexes({row}, false);
    reconcileObjectsTableView_->osxTableView()->scrollRowToVisible(row);
    setLastSelectedReconcile(keep);
    return;
  }
  selectRow(row);
}

// Regroups all periods, not just the given one. The selected period is read before that, because
// afterwards the same row number can belong to another period or to a header.
void KvReconcileObjectsListView::updateReconcile(KvCDReconcile* reconcile) {
  if (!reconcile || !reconcileObjectList_) return;
  KvCDReconcile* keep = currentSelectedReconcile();
  reconcileObjectList_->updateAllReconciles();
  reloadAndRestoreSelection(keep);
}

// Moves only the given period to the group of its new mode. The selection is kept by period, not
// by row: a selected month that becomes a year moves down to the year group and stays selected.
void KvReconcileObjectsListView::updatePeriodOfReconcile(KvCDReconcile* reconcile) {
  if (!reconcile || !reconcileObjectList_) return;
  KvCDReconcile* keep = currentSelectedReconcile();
  reconcileObjectList_->periodModeForReconcileChanged(reconcile);
  reloadAndRestoreSelection(keep);
}

void KvReconcileObjectsListView::reloadStates() {
  if (!reconcileObjectList_) return;
  reloadAndRestoreSelection(currentSelectedReconcile());
}

void KvReconcileObjectsListView::reloadStatesOfReconciles(const QList<KvCDReconcile*>& reconciles) {
  if (!reconcileObjectList_ || !reconcileObjectsTableView_ || !guiCtrl_) return;
  KvOsxTableView* table = reconcileObjectsTableView_->osxTableView();
  // Only the state icons of the rows in sight change; rows out of sight ask when they show.
  for (KvCDReconcile* reconcile : reconciles) {
    const int row = indexOfReconcileObjectForSelection(reconcile);
    // A period without a row, or a row without a period cell, gives null here and is skipped. A
    // state the controller can't supply counts as 0.
    if (auto* cell =
            dynamic_cast<KvReconcileObjectCellView*>(row >= 0 ? table->viewAtRow(row) : nullptr))
      cell->setState(guiCtrl_->reconcileStateForReconcileObject(reconcile).value_or(0));
  }
}

// When no period row is selected, this falls back to the first period, so it gives null only when
// there are no periods. Code that must act on the actual selection checks the selected row itself,
// as removeReconcile does.
KvCDReconcile* KvReconcileObjectsListView::currentSelectedReconcile() const {
  if (!reconcileObjectList_) return nullptr;
  const QList<KvReconcileObjectsList::Row>& rows = reconcileObjectList_->list();
  const int row = selectedRow();
  if (row >= 0 && row < rows.size() && rows.at(row).reconcile) return rows.at(row).reconcile;
  const QList<KvCDReconcile*>& all = reconcileObjectList_->currentReconciles();
  return all.isEmpty() ? nullptr : all.first();
}

// Compares pointers only, so it can be asked about a period that is no longer in the list; the
// answer is then -1.
int KvReconcileObjectsListView::indexOfReconcileObjectForSelection(
    const KvCDReconcile* reconcile) const {
  if (!reconcileObjectList_ || !reconcile) return -1;
  const QList<KvReconcileObjectsList::Row>& rows = reconcileObjectList_->list();
  for (int i = 0; i < rows.size(); ++i)
    if (rows.at(i).reconcile == reconcile) return i;
  return -1;
}

int KvReconcileObjectsListView::selectedRow() const {
  return reconcileObjectsTableView_ ? reconcileObjectsTableView_->osxTableView()->selectedRow()
                                    : -1;
}

// Selects and reveals the row, then runs the selection handler, so the controller is told as after
// a click. The table must exist and the row should be one of a period.
void KvReconcileObjectsListView::selectRow(int row) {
  KvOsxTableView* table = reconcileObjectsTableView_->osxTableView();
  table->selectRowIndexes({row}, false);
  table->scrollRowToVisible(row);
  tableViewSelectionDidChange();
}

// The mode is stored beside the pointer because it is still needed to choose a replacement once
// the period itself is gone.
void KvReconcileObjectsListView::setLastSelectedReconcile(KvCDReconcile* reconcile) {
  lastSelected_ = reconcile;
  lastSelectedPeriod_ = reconcile ? reconcile->period_modus() : 0;
}

bool KvReconcileObjectsListView::eventFilter(QObject* watched, QEvent* event) {
  if (!reconcileObjectsTableView_ || watched != reconcileObjectsTableView_->osxTableView() ||
      (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::KeyPress))
    return KvView::eventFilter(watched, event);
  // A header row is never selected: the period selected before stays.
  KvOsxTableView* table = reconcileObjectsTableView_->osxTableView();
  const std::set<int> before = table->selectedRowIndexes();
  // Handling the event may delete the table; the guard notices that before the table is used
  // again.
  QPointer<QObject> guard(watched);
  // The table handles the event first, so its new selection can be inspected. Calling event()
  // directly doesn't pass through event filters, so this method isn't entered again.
  watched->event(event);
  if (!guard) return true;
  const QList<KvReconcileObjectsList::Row>& rows =
      reconcileObjectList_ ? reconcileObjectList_->list() : QList<KvReconcileObjectsList::Row>();
  std::set<int> proposed;
  for (int row : table->selectedRowIndexes())
    if (row < rows.size() && rows.at(row).reconcile) proposed.insert(row);
  // With row 2 selected, a click on the header in row 0 leaves no period row in the proposal. Row
  // 2 is then selected again, and since nothing differs from before, the handler isn't called.
  if (proposed.empty()) proposed = before;
  table->selectRowIndexes(proposed, false);
  if (proposed != before) tableViewSelectionDidChange();
  // The event has already been handled above; returning true keeps Qt from delivering it to the
  // table a second time.
  return true;
}

void KvReconcileObjectsListView::tableViewSelectionDidChange() {
  if (ignoreSelectionChange_) return;
  KvCDReconcile* current = currentSelectedReconcile();
  const bool any = reconcileObjectList_ && reconcileObjectList_->reconcilesCount() > 0;
  if (current && any) {
    setLastSelectedReconcile(current);
    addReconcileIntelligentButton_->setEnabled(true);
    // The last remaining period can't be removed with the button, so an account that has periods
    // keeps at least one here.
    removeReconcileButton_->setEnabled(reconcileObjectList_->reconcilesCount() > 1);
  } else {
    addReconcileIntelligentButton_->setEnabled(false);
    removeReconcileButton_->setEnabled(false);
  }
  // Must follow the setEnabled calls, because the icon colours are chosen from the enabled state.
  updateButtonIcons();
  if (guiCtrl_) guiCtrl_->setCurrentReconcile(lastSelected_);
}

void KvReconcileObjectsListView::updateButtonIcons() {
  addReconcileIntelligentButton_->setSvgData(tinted(
      "reconcile_fast_add.svg",
      addReconcileIntelligentButton_->isEnabled() ? KvColor::blackColor() : KvColor::grayColor()));
  removeReconcileButton_->setSvgData(tinted("delete.svg", removeReconcileButton_->isEnabled()
                                                              ? KvColor::blackColor()
                                                              : KvColor::grayColor()));
}

void KvReconcileObjectsListView::addReconcile() {
  if (guiCtrl_) guiCtrl_->addNewReconcileForCurrenAccount();
}

// Uses the selected row directly and not currentSelectedReconcile, whose fallback could make the
// new period follow one the user didn't select.
void KvReconcileObjectsListView::addReconcileIntelligent() {
  if (!guiCtrl_ || !reconcileObjectList_) return;
  const QList<KvReconcileObjectsList::Row>& rows = reconcileObjectList_->list();
  const int row = selectedRow();
  if (row >= 0 && row < rows.size() && rows.at(row).reconcile)
    guiCtrl_->addNewReconcileToCurrentAccountFollowingReconcile(rows.at(row).reconcile);
}

// Here too only a period row that is really selected counts; the fallback to the first period
// would delete the wrong one.
void KvReconcileObjectsListView::removeReconcile() {
  if (!guiCtrl_ || !reconcileObjectList_) return;
  const QList<KvReconcileObjectsList::Row>& rows = reconcileObjectList_->list();
  const int row = selectedRow();
  if (row >= 0 && row < rows.size() && rows.at(row).reconcile)
    guiCtrl_->removeReconcile(rows.at(row).reconcile);
}

// ---- Table -------------------------------------------------------------------------------------

int KvReconcileObjectsListView::numberOfRowsInTableView(KvTableView& /*table*/) {
  return reconcileObjectList_ ? int(reconcileObjectList_->list().size()) : 0;
}

// Gives a header cell or a period cell for the row, taking a used one from the table when it has
// one. A reused cell still holds the values of its former row, so title, state, mode and dates are
// all set again each time.
QWidget* KvReconcileObjectsListView::viewForRow(KvTableView& table, int row) {
  if (!reconcileObjectList_) return nullptr;
  const QList<KvReconcileObjectsList::Row>& rows = reconcileObjectList_->list();
  if (row < 0 || row >= rows.size()) return nullptr;
  const KvReconcileObjectsList::Row& item = rows.at(row);
  if (item.header) {
    auto* cell = dynamic_cast<KvReconcileObjectHeaderCellView*>(
        table.osxTableView()->makeViewWithIdentifier(kHeaderIdentifier));
    if (!cell) {
      cell = new KvReconcileObjectHeaderCellView(QRectF(0, 0, 200, kRowHeight));
      cell->setObjectName(kHeaderIdentifier);
    }
    cell->setTitle(item.header->title());
    return cell;
  }
  auto* cell = dynamic_cast<KvReconcileObjectCellView*>(
      table.osxTableView()->makeViewWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = new KvReconcileObjectCellView(QRectF(0, 0, 200, kRowHeight));
    cell->setObjectName(kCellIdentifier);
  }
  cell->setReconcile(item.reconcile);
  // Without a controller, or when it has no state for the period, the row shows state 0.
  cell->setState(guiCtrl_ ? guiCtrl_->reconcileStateForReconcileObject(item.reconcile).value_or(0)
                          : 0);
  cell->setPeriod(item.reconcile->period_modus());
  cell->setStartDateAndEndDate(item.reconcile->start_date(), item.reconcile->end_date());
  cell->update();
  return cell;
}

// Header and period rows share one kind of row view, so the row number isn't needed.
QWidget* KvReconcileObjectsListView::rowViewForRow(KvTableView& table, int /*row*/) {
  auto* rowView = dynamic_cast<KvTransactionListRowView*>(
      table.osxTableView()->makeRowViewWithIdentifier(kRowViewIdentifier));
  if (!rowView) {
    rowView = new KvTransactionListRowView(QRectF(0, 0, 200, kRowHeight));
    rowView->setObjectName(kRowViewIdentifier);
  }
  return rowView;
}

KvTableView* KvReconcileObjectsListView::reconcileObjectsTableView() const {
  return reconcileObjectsTableView_;
}
KvButton* KvReconcileObjectsListView::addReconcileButton() const { return addReconcileButton_; }
KvButton* KvReconcileObjectsListView::addReconcileIntelligentButton() const {
  return addReconcileIntelligentButton_;
}
KvButton* KvReconcileObjectsListView::removeReconcileButton() const {
  return removeReconcileButton_;
}
