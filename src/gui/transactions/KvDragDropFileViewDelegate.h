#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>

class KvDragDropFileView;
class QClipboard;

// What a drop view asks of its delegate: which dragged objects it takes, where a drop may land
// and what a drop or a paste does. The view decides nothing itself. Main thread only.
class KvDragDropFileViewDelegate {
 public:
  virtual ~KvDragDropFileViewDelegate() = default;
  virtual bool isCopyAllowed() { return false; }
  virtual void viewPasteDidEndWithFilePath(KvDragDropFileView& /*view*/, const QString& /*path*/) {}
  virtual bool isAllowedFileExtensionForPasteWithPath(const QString& /*path*/) { return false; }
  // The rectangle to mark (view coordinates); an empty one refuses a drop at that position.
  // Called with no objects and the far position when the drag leaves and the delegate draws.
  virtual QRectF rectForAllowedDragAndDropInViewForObjectsAtPositionWithDraggingType(
      KvDragDropFileView& /*view*/, const QVariantList& /*objects*/, const QPointF& /*position*/,
      const QString& /*type*/) {
    return QRectF();
  }
  // The objects the delegate takes; none refuses the drag.
  virtual QVariantList allowedObjectsForDraggingInArrayWithDraggingType(
      const QVariantList& /*objects*/, const QString& /*type*/) {
    return {};
  }
  virtual void viewDraggingDidEndWithObjectsAtPositionWithDraggingType(
      KvDragDropFileView& /*view*/, const QVariantList& /*objects*/, const QPointF& /*position*/,
      const QString& /*type*/) {}
  virtual QUrl dropLocationForDraggedType(const QString& /*type*/) { return QUrl(); }
};
