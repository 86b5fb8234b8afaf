#pragma once

#include <QtGui/QImage>
#include <QtWidgets/QMenu>

#include <memory>
#include <optional>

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
};

// The rows of a table: their number, heights and views.
class KvTableViewDataSource {
 public:
  virtual ~KvTableViewDataSource() = default;
  virtual int numberOfRowsInTableView(KvTableView& table) = 0;
  // The row's height in points; none: the table's default row height.
  virtual std::optional<double> heightOfRow(KvTableView& /*table*/, int /*row*/) {
    return std::nullopt;
  }
  // The cell view of the row: reuse table.makeViewWithIdentifier(...) or create one; the table
  // owns what it gets.
  virtual QWidget* viewForRow(KvTableView& table, int row) = 0;
  // The row view that draws the row's background and selection; none: a plain row view.
  virtual QWidget* rowViewForRow(KvTableView& /*table*/, int /*row*/) { return nullptr; }
};
