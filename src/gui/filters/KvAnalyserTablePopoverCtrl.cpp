/*
 * Provides the common part of popovers that show a list: a bordered table and a search field. What
 * the table asks for, such as row count, heights and cells, is answered from objectsArray_, so a
 * change to that array needs a call of reloadTable to become visible. A new search text is kept in
 * searchString_ and followed by refresh(), whose update can then use it. An event filter on the
 * table's inner view keeps clicks and keys from selecting rows, and unloadTable takes off what
 * loadTable attached.
 */
#include "KvAnalyserTablePopoverCtrl.h"

#include "KvAnalyserObjectAccountsTitleCell.h"

#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>

#include "KvAnalyserDialogGuiSettings.h"
#include "KvColor.h"
#include "KvOsxAnalyserStandardTableRowView.h"
#include "KvOsxTableView.h"
#include "KvPopover.h"
#include "KvSearchField.h"
#include "KvTableView.h"
#include "KvView.h"
#include "KvViewBorderedContainerView.h"

namespace {

const QString kRowViewIdentifier = QStringLiteral("AnalyserStandardTableRowView");

}  // namespace

KvAnalyserTablePopoverCtrl::KvAnalyserTablePopoverCtrl() = default;

KvAnalyserTablePopoverCtrl::~KvAnalyserTablePopoverCtrl() = default;

// Rows out of range, such as -1, count as no group row.
bool KvAnalyserTablePopoverCtrl::isGroupRow(int row) const {
  return row >= 0 && row < int(objectsArray_.size()) &&
         objectsArray_[size_t(row)].kind == KvAnalyserObjectRow::Kind::Title;
}

int KvAnalyserTablePopoverCtrl::numberOfRowsInTableView(KvTableView& /*table*/) {
  return int(objectsArray_.size());
}

// Titles have the height of ordinary rows, and so does an index out of range; the range test
// stands first so that the array is not read outside its bounds.
std::optional<double> KvAnalyserTablePopoverCtrl::heightOfRow(KvTableView& /*table*/, int row) {
  if (row >= 0 && row < int(objectsArray_.size()) &&
      objectsArray_[size_t(row)].kind == KvAnalyserObjectRow::Kind::Spacer)
    return kSpacerHeight;
  return kRowHeight;
}

QWidget* KvAnalyserTablePopoverCtrl::rowViewForRow(KvTableView& table, int /*row*/) {
  auto* rowView = dynamic_cast<KvOsxAnalyserStandardTableRowView*>(
      table.osxTableView()->makeRowViewWithIdentifier(kRowViewIdentifier));
  // The cast gives null both when there is nothing to reuse and when the view found has another
  // type; either way a new one is made.
  if (!rowView) {
    rowView = new KvOsxAnalyserStandardTableRowView(QRectF(0, 0, 100, kRowHeight));
    rowView->setObjectName(kRowViewIdentifier);
  }
  // Set outside the branch, so a reused row view gets the current colour too.
  rowView->setBackgroundColorKavaro(
      KvAnalyserDialogGuiSettings::defaultSettings().listRowBackgroundColor());
  return rowView;
}

QWidget* KvAnalyserTablePopoverCtrl::viewForRow(KvTableView& table, int row) {
  if (row < 0 || row >= int(objectsArray_.size())) return nullptr;
  const KvAnalyserObjectRow& entry = objectsArray_[size_t(row)];
  // A spacer has no cell: it is an empty stretch showing just its row view.
  if (entry.kind == KvAnalyserObjectRow::Kind::Spacer) return nullptr;
  return cellForRow(table, entry);
}

QWidget* KvAnalyserTablePopoverCtrl::reusableCell(KvTableView& table, const QString& identifier) {
  return table.osxTableView()->makeViewWithIdentifier(identifier);
}

KvAnalyserObjectAccountsTitleCell* KvAnalyserTablePopoverCtrl::reusableTitleCell(
    KvTableView& table, const QString& title) {
  static const QString identifier = QStringLiteral("AnalyserObjectAccountsTitleCell");
  auto* cell = dynamic_cast<KvAnalyserObjectAccountsTitleCell*>(reusableCell(table, identifier));
  if (!cell) {
    cell = new KvAnalyserObjectAccountsTitleCell(QRectF(0, 0, kWidth, kRowHeight));
    cell->setObjectName(identifier);
  }
  // A reused cell still carries the title of its former row, so the title is set each time.
  cell->setTitle(title);
  return cell;
}

void KvAnalyserTablePopoverCtrl::loadTable(QWidget* content) {
  borderView_ = new KvViewBorderedContainerView(QRectF(0, 0, kWidth, kOpenHeight), content);
  borderView_->setBorderWidth(1.0);
  borderView_->setBorderColor(
      KvColor::colorWithName(QStringLiteral("kavaroEntryInspectorLabelColor")));
  tableView_ = new KvTableView(QRectF(0, 0, kWidth, kOpenHeight));
  tableView_->setDataSource(this);
  // Scroller, table and viewport would each paint a background of their own; all three are turned
  // off so that what lies behind the rows shows through.
  tableView_->setScrollerBackgroundColor(KvColor::clearColor());
  tableView_->setAutoFillBackground(false);
  tableView_->viewport()->setAutoFillBackground(false);
  borderView_->setContentView(tableView_);
  // Rows are never selected: the cells' checkboxes and overlays take the clicks, the rest of a
  // row (titles, spacers) ignores them.
  tableView_->tableViewImplementation()->installEventFilter(this);
  // Nor does the list take keys: Tab goes through the cells' controls, never stops on the list
  // itself (a stop there did nothing and led Shift+Tab back into the rows).
  tableView_->tableViewImplementation()->setFocusPolicy(Qt::NoFocus);
}

void KvAnalyserTablePopoverCtrl::loadSearchField(QWidget* content) {
  searchField_ = new KvSearchField(content);
  searchField_->setFont(KvAnalyserDialogGuiSettings::defaultSettings().textFieldFont());
  // The field follows the theme by itself; in the popover it keeps the content's light palette.
  searchField_->setPalette(KvAnalyserDialogGuiSettings::defaultSettings().contentPalette());
  // The signal also comes when code sets the text, not just on typing; updateSearchStatus ignores
  // a text equal to the stored one. With this as context the connection ends with the controller.
  QObject::connect(searchField_, &QLineEdit::textChanged, this, [this] { updateSearchStatus(); });
}

void KvAnalyserTablePopoverCtrl::unloadTable() {
  if (tableView_) {
    // Filter and data source both point back to this controller, so they are removed before the
    // table is forgotten and the rows are cleared.
    tableView_->tableViewImplementation()->removeEventFilter(this);
    tableView_->setDataSource(nullptr);
  }
  tableView_ = nullptr;
  borderView_ = nullptr;
  searchField_ = nullptr;
  objectsArray_.clear();
  // The next search field starts empty; a text kept from the last popover would no longer match
  // what the field shows.
  searchString_.clear();
}

void KvAnalyserTablePopoverCtrl::reloadTable() {
  if (tableView_) tableView_->reloadData();
}

// Returning true swallows the event. A letter key stops here, while Tab leaves the switch and
// reaches the inherited filter, which returns false and lets Qt move the focus.
bool KvAnalyserTablePopoverCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (tableView_ && watched == tableView_->tableViewImplementation()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        return true;
      case QEvent::KeyPress: {
        // Keys select nothing here either, but Tab and Shift+Tab still lead out of the list.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Tab && key != Qt::Key_Backtab) return true;
        break;
      }
      default:
        break;
    }
  }
  return KvAnalyserSettingsPopoverCtrl::eventFilter(watched, event);
}

// Refreshes once per real change: typing "r" and then "re" gives two refreshes, emptying the field
// a third, and the same text again none. The string is stored before refresh() because that call
// may close the popover and clear it; storing afterwards would bring the old text back.
void KvAnalyserTablePopoverCtrl::updateSearchStatus() {
  if (!searchField_) return;
  const QString text = searchField_->text();
  if (!text.isEmpty() && text != searchString_) {
    searchString_ = text;
    refresh();
  } else if (text.isEmpty() && !searchString_.isEmpty()) {
    searchString_.clear();
    refresh();
  }
}

void KvAnalyserTablePopoverCtrl::searchFieldResignFirstResponder() {
  if (searchField_ && searchField_->hasFocus()) searchField_->clearFocus();
}

void KvAnalyserTablePopoverCtrl::applyWantedHeight(double wanted) {
  KvView* content = contentView();
  // A refresh that arrives at the same height starts no new animation: at 300, a wanted 300 does
  // nothing and a wanted 180 resizes.
  if (!content || content->frame().height() == wanted) return;
  if (KvPopover* shown = popover())
    shown->setContentSizeAnimated(QSizeF(shown->contentSize().width(), wanted), true);
  else
    content->setFrameSize(QSizeF(content->frame().width(), wanted));
}
