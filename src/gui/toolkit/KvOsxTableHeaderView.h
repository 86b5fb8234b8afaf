#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

#include "View.h"

class KvOsxTableView;
class QMenu;

// The header of a multi-column table: one header cell per column, scrolled sideways with the
// table; dragging a column's right edge resizes it when the table allows that. Its context menu
// comes from a target and action. Flipped. Main thread only.
class KvOsxTableHeaderView : public kvp::View<QWidget> {
 public:
  // The menu action: given the header view, answers the menu (the caller owns it) or none.
  using MenuAction = std::function<std::unique_ptr<QMenu>(KvOsxTableHeaderView&)>;

  explicit KvOsxTableHeaderView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvOsxTableHeaderView() override;

  // The table whose columns the header shows (not owned).
  KvOsxTableView* tableView() const;
  void setTableView(KvOsxTableView* table);
  // Stores both; the target (not owned) bounds the action's lifetime.
  void setMenuTargetAction(QObject* target, MenuAction action);
  QObject* rightClickMenuTarget() const { return target_; }
  // The target's menu when target and action are set, otherwise the header's own (none).
  std::unique_ptr<QMenu> menuForEvent(QMouseEvent* event);

  // A column's header rectangle in the header's coordinates, or an empty one.
  QRectF headerRectOfColumn(int column) const;
  // The column under a point in the header's coordinates, or -1.
  int columnAtPoint(const QPointF& point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The column whose right edge is within reach of x, or -1.
  int resizableColumnAt(double x) const;

  QPointer<KvOsxTableView> table_;
  QPointer<QObject> target_;
  MenuAction action_;
  int resizing_ = -1;
  double resizeStartX_ = 0;
  double resizeStartWidth_ = 0;
};
