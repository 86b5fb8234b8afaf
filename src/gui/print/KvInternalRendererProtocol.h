#pragma once

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QtGlobal>

class QPainter;

// What a renderer asks its print controller.
class KvInternalRendererProtocol {
 public:
  virtual ~KvInternalRendererProtocol() = default;
  // Draws one page through the printing object; true when it was the last.
  virtual bool isLastPageDrawContentInContextForPageAndRect(QPainter* context, qint64 page,
                                                            const QRectF& rect) = 0;
  virtual void layoutPrintingObjectWithPageSize(const QSizeF& size) = 0;
  // The printing object's page count, −1 when it does not know it.
  virtual qint64 numberOfPages() = 0;
};
