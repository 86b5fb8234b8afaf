#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <utility>

class KvOsxTableView;
class QDrag;
class QDropEvent;
class QEvent;

// The base of a table's data source whose rows are moved by dragging them within that table.
// A drag carries only a marker of the rows' kind: the dragged rows stay with the data source
// (writeRowsWithIndexes takes them, dragEnded forgets them). A point over a row's upper quarter
// drops above it, over its lower quarter above the next row, between onto it; below the rows
// above the end. The table's drag events are answered by validateDrop and acceptDrop, with
// `source` where the drag came from (QDrag's source), so that a subclass refuses drags from
// anywhere but its own table. Main thread only.
class KvTableRowDragAndDrop : public QObject {
 public:
  enum DropOperation { DropOn = 0, DropAbove = 1 };

  // Takes the rows of a drag about to begin; false begins none.
  virtual bool writeRowsWithIndexes(const QList<int>& rows) = 0;
  virtual bool validateDrop(const QObject* source, int row, DropOperation operation) const = 0;
  virtual bool acceptDrop(const QObject* source, int row, DropOperation operation) = 0;
  // The drag ended, dropped or not: the dragged rows are forgotten.
  virtual void dragEnded() = 0;

  // Row and operation of a drop at a point of the inner table (y from the first row's top).
  std::pair<int, DropOperation> dropTargetAtPoint(const QPointF& point) const;
  // Runs a drag begun by the mouse instead of QDrag::exec (tests: the offscreen platform ends
  // every drag at once); the drag ends when the handler returns.
  void setDragBeginHandler(std::function<void(QDrag& drag)> handler) {
    dragBeginHandler_ = std::move(handler);
  }

 protected:
  // The drag's type and the marker it carries.
  KvTableRowDragAndDrop(QString dragType, QByteArray marker);

  // The inner table whose rows move; none while there is no table.
  virtual KvOsxTableView* rowDragTable() const = 0;
  virtual int rowDragRowCount() const = 0;

  // Drags the row, with the other selected rows when it is one of them.
  void startDrag(int row);
  const QObject* sourceOfDragEvent(const QDropEvent& event) const;
  // Answers a drag entering, moving over or dropped on the inner table (always handled).
  bool answerDragEvent(const KvOsxTableView& table, QEvent* event);

 private:
  QString dragType_;
  QByteArray marker_;
  std::function<void(QDrag& drag)> dragBeginHandler_;
  QPointer<QDrag> handlerDrag_;  // the drag the begin handler runs, while it runs
};
