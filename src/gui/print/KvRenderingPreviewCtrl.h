#pragma once

#include "KvRenderingCtrl.h"

// The renderer of printing objects that draw any page by its index (every printing object of
// the application): it lays the pages out like the plain renderer but draws a printed page by
// asking the object again, directly into the print context, in full quality. The view holds one
// page height more than the pages (page 1 begins one page height below its origin).
class KvRenderingPreviewCtrl : public KvRenderingCtrl {
 public:
  using KvRenderingCtrl::KvRenderingCtrl;

  // The page range (first page 1); false when the print system must paginate by itself.
  bool knowsPageRange(int* first, int* count);
  QRectF rectForPage(int page) const;
  void drawRectInContext(const QRectF& rect, QPainter& painter) override;
  void drawPageAtIndexInRect(qint64 index, const QRectF& rect, QPainter& painter) override;
  void layoutPDFContextWithPrintableRect(PageRecorder& context, const QRectF& rect) override;
  void previewNeedsRedraw() override;
  float calculatePrintHeight() const;
  float calculatePrintWidth() const;
  void setViewSize();
  qint64 maxNumberOfPages() const { return maxNumberOfPages_; }

 private:
  qint64 maxNumberOfPages_ = 0;
};
