#pragma once

#include <QtCore/QVariant>
#include <QtGui/QImage>
#include <QtWidgets/QMenu>

#include <memory>
#include <optional>

class KvTableColumn;
class KvTableView;
class QMenu;
class QMouseEvent;
class QWidget;

// The toolkit callbacks of a table (all optional): deleting, the context menu, Quick Look and
// the drag image. Every callback names the facade.
class KvOsxTableViewDelegateProtocol {
 public:
  virtual ~KvOsxTableViewDelegateProtocol() = default;
  virtual void deleteSelectedRows(KvTableView& /*table*/) {}
  // The context menu for a right click (the caller owns it); none: no menu.
  virtual std::unique_ptr<QMenu> contextMenuForTableView(KvTableView& /*table*/,
                                                         QMouseEvent* /*event*/) {
    return nullptr;
  }
  virtual bool acceptQuickLookPreviewForTableView(KvTableView& /*table*/) { return false; }
  // The preview of the current selection: an image, or else a text (both empty: nothing).
  virtual QImage quickLookImageForTableView(KvTableView& /*table*/) { return QImage(); }
  virtual QString quickLookTextForTableView(KvTableView& /*table*/) { return QString(); }
  virtual QImage imageForDraggingRow(KvTableView& /*table*/, int /*row*/) { return QImage(); }
  // Tab (`next`) or Shift+Tab from `control`, a control of the cell at `column`, `row` that holds
  // the keys: true when the delegate gave the keys their next place itself; false leaves them to
  // the window's focus chain.
  virtual bool tableViewMoveKeysFromControl(KvTableView& /*table*/, QWidget& /*control*/,
                                            int /*column*/, int /*row*/, bool /*next*/) {
    return false;
  }
};

// The rows of a table: their number, heights and views, or the texts of text cells.
class KvTableViewDataSource {
 public:
  virtual ~KvTableViewDataSource() = default;
  virtual int numberOfRowsInTableView(KvTableView& table) = 0;
  // The row's height in points; none: the table's default row height.
  virtual std::optional<double> heightOfRow(KvTableView& /*table*/, int /*row*/) {
    return std::nullopt;
  }
  // The cell view of a row in a column: reuse table.osxTableView()->makeViewWithIdentifier(...)
  // or create one; the table owns what it gets. None: the column shows the object value as an
  // editable text when the column is editable. The default asks viewForRow, which single-column
  // tables answer.
  virtual QWidget* viewForTableColumnRow(KvTableView& table, KvTableColumn& /*column*/, int row) {
    return viewForRow(table, row);
  }
  virtual QWidget* viewForRow(KvTableView& /*table*/, int /*row*/) { return nullptr; }
  // The value a text cell shows (as text); invalid: an empty cell.
  virtual QVariant objectValueForTableColumnRow(KvTableView& /*table*/, KvTableColumn& /*column*/,
                                                int /*row*/) {
    return QVariant();
  }
  // The text an edit of a text cell kept.
  virtual void setObjectValueForTableColumnRow(KvTableView& /*table*/, const QVariant& /*value*/,
                                               KvTableColumn& /*column*/, int /*row*/) {}
  // The row view that draws the row's background and selection; none: a plain row view.
  virtual QWidget* rowViewForRow(KvTableView& /*table*/, int /*row*/) { return nullptr; }
};
