#pragma once

#include "KvPrintControllerProtocol.h"

#include <QtCore/QList>

#include <functional>
#include <memory>

class KvReportMainView;

// Prints a report page: composes the page anew at zoom 1 for the printable width, cuts it into
// paper pages between rows (the page's height adjustment) and draws each page by moving the page
// up to that page's top. The composer fills an empty page with its blocks.
class KvReportPrintCtrl : public KvPrintControllerProtocol {
 public:
  using Composer = std::function<void(KvReportMainView&)>;
  explicit KvReportPrintCtrl(Composer composer);
  ~KvReportPrintCtrl() override;

  unsigned implementedOperations() const override;
  void printCtrlInitializeLayoutWithSize(KvPrintController& controller,
                                         const QSizeF& size) override;
  int printMehodsToUse() override { return 1; }
  bool printCtrlDrawPageContentInContextWithRect(KvPrintController& controller, qint64 page,
                                                 QPainter* context, const QRectF& rect) override;
  qint64 numberOfPages() override { return qint64(pageTops_.size()); }

  // The pages as [top, bottom) spans of the composed page, for a page size (also used by tests).
  void paginateForSize(const QSizeF& size);
  const QList<double>& pageTops() const { return pageTops_; }
  const QList<double>& pageBottoms() const { return pageBottoms_; }
  KvReportMainView* page() const { return page_.get(); }

  // The cut of one page: from `top`, proposed bottom `top + pageHeight`; always advances.
  static double nextPageBottom(const KvReportMainView& page, double top, double pageHeight);
  // Draws the part of the page between top and bottom, the top at y = 0 of the painter.
  static void drawPageSpan(KvReportMainView& page, QPainter& painter, double top, double bottom);

 private:
  Composer composer_;
  std::unique_ptr<KvReportMainView> page_;
  QList<double> pageTops_;
  QList<double> pageBottoms_;
};
