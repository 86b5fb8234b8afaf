#pragma once

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QPicture>

#include <memory>

#include "KvError.h"
#include "KvView.h"

class KvPrintAccessorizingViewProtocol;
class KvPrintController;
class QPainter;
class QPrinter;

// The renderer of one print job: lays the printing object's pages out, one page rectangle below
// the other, into an in-memory document (one recorded QPicture per page) and draws the pages the
// print system or the preview asks for. This plain renderer serves printing objects that draw
// their pages one after the other and replays the recorded pages. Lives for one job; the
// controller is not owned, the accessory view is not owned either (its printing object owns it).
// Main thread only.
class KvRenderingCtrl : public KvView {
 public:
  // Records pages: each page is a picture of its own whose content is placed as on the first page
  // rectangle, whatever rectangle the page was drawn in.
  class PageRecorder {
   public:
    explicit PageRecorder(const QRectF& firstPage);
    ~PageRecorder();
    QPainter* beginPage(const QRectF& rect);
    void endPage();
    QPainter* painter() const { return painter_.get(); }
    QList<QPicture> takePages();

   private:
    QRectF first_;
    std::unique_ptr<QPicture> picture_;
    std::unique_ptr<QPainter> painter_;
    QList<QPicture> pages_;
  };

  KvRenderingCtrl(KvPrintController* controller, const QRectF& frame);
  ~KvRenderingCtrl() override;

  KvPrintController* printCtrl() const { return printCtrl_; }
  void setPrintAccessorizing(KvPrintAccessorizingViewProtocol* view) { accessorizingView_ = view; }
  KvPrintAccessorizingViewProtocol* accessorizingView() const { return accessorizingView_; }

  // Set up and run the job (specified with the controller).
  void print();
  void printTransfer();

  const QRectF& maxPrintableRect() const { return maxPrintableRect_; }
  // A rectangle differing in any value is stored and the document laid out again.
  void setMaxPrintableRect(const QRectF& rect);
  // Lays the document out at the rectangle and keeps it.
  const QList<QPicture>& createPDFDocumentWithRect(const QRectF& rect);
  // The pages laid out at the rectangle (0-sized: maxPrintableRect, else 612 × 792 points).
  QList<QPicture> createPDFDataWithRect(const QRectF& rect);
  // The pages as one PDF document of `rect`'s size (points); empty on failure.
  QByteArray pdfDataWithRect(const QRectF& rect);
  virtual void layoutPDFContextWithPrintableRect(PageRecorder& context, const QRectF& rect);
  // Ends the current page and begins the next one a page height lower; that rectangle.
  static QRectF getRectAndSetContextForNextPageInContextWithRect(PageRecorder& context,
                                                                 const QRectF& rect);
  const QList<QPicture>& pdfDocument() const { return pages_; }
  bool hasPdfDocument() const { return hasDocument_; }
  int numberOfPages();
  // Draws the page of a print rectangle (its y divided by its height gives the page).
  virtual void drawRectInContext(const QRectF& rect, QPainter& painter);
  virtual void drawPageAtIndexInRect(qint64 index, const QRectF& rect, QPainter& painter);
  virtual void previewNeedsRedraw() {}
  int pageNumber() const { return pageNumber_; }
  const QString& jobTitle() const { return jobTitle_; }
  void setJobTitle(const QString& title) { jobTitle_ = title; }
  bool needsRedraw() const { return needsRedraw_; }
  void setNeedsRedraw(bool on) { needsRedraw_ = on; }
  // Sets maxPrintableRect to the controller's scaled page bounds; the (left, top) margins.
  QPointF locationOfPrintRect(const QRectF& ignored);

  // Prints the pages from..to (from 1; 0 for all) to the printer, each at the printer's printable
  // rectangle; the document is laid out again first when that rectangle has another size.
  // False with an error when the printer refuses or the file cannot be written.
  bool renderToPrinter(QPrinter& printer, int fromPage, int toPage, KvErrorPtr* error);

 protected:
  void setPageNumber(int page) { pageNumber_ = page; }
  KvPrintController* printCtrl_;                                   // not owned
  KvPrintAccessorizingViewProtocol* accessorizingView_ = nullptr;  // not owned
  QRectF maxPrintableRect_;
  QList<QPicture> pages_;
  bool hasDocument_ = false;
  int pageNumber_ = 0;
  QString jobTitle_;
  bool needsRedraw_ = false;
};
