/*
 * Records the printing object's pages as pictures and replays them into a printer, a PDF or any
 * painter. print() and printTransfer() first set the page rectangle, which lays the document out,
 * and then hand the controller an operation with its own copy of the print information. pages_
 * belongs to maxPrintableRect_, so a new rectangle goes through setMaxPrintableRect(), which
 * renews both. Layout works in points, 72 to the inch, and the output methods scale to the device.
 */
#include "KvRenderingCtrl.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtPrintSupport/QPrinter>

#include <cmath>

#include "KvPrintController.h"
#include "KvPrintOperation.h"
#include "Localization.h"

namespace {

// Recorded pages replay their fonts at the resolution they were recorded at; a device of another
// resolution would draw their text scaled by the ratio. Page content is vector art either way.
int recordingResolution() { return QPicture().logicalDpiY(); }

// A rectangle that can hold a page: the given one, else the fallback, else a Letter page.
QRectF usablePageRect(const QRectF& rect, const QRectF& fallback) {
  if (rect.width() > 0 && rect.height() > 0) return rect;
  if (fallback.width() > 0 && fallback.height() > 0) return fallback;
  return QRectF(rect.topLeft(), QSizeF(612, 792));
}

// Builds a separate QPrinter, as QPrinter cannot be copied, so that choices made for one job do
// not reach the shared print information.
std::unique_ptr<QPrinter> copyOfPrintInfo(const QPrinter& shared) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(shared.outputFormat());
  if (shared.outputFormat() == QPrinter::NativeFormat)
    printer->setPrinterName(shared.printerName());
  printer->setOutputFileName(shared.outputFileName());
  printer->setPageLayout(shared.pageLayout());
  // With full page off, the painter's origin is the corner of the printable area;
  // renderToPrinter() relies on that when it moves pages to (0, 0).
  printer->setFullPage(false);
  return printer;
}

}  // namespace

KvRenderingCtrl::PageRecorder::PageRecorder(const QRectF& firstPage) : first_(firstPage) {}

KvRenderingCtrl::PageRecorder::~PageRecorder() { endPage(); }

// Shifts the painter so that content drawn at `rect` is recorded at the first page's place. With a
// first page at y 36 and a height of 720, the second page is drawn at y 756 and recorded at 36.
// The recorder owns the returned painter, which is gone after the next beginPage() or endPage().
QPainter* KvRenderingCtrl::PageRecorder::beginPage(const QRectF& rect) {
  endPage();
  picture_ = std::make_unique<QPicture>();
  painter_ = std::make_unique<QPainter>(picture_.get());
  painter_->translate(first_.topLeft() - rect.topLeft());
  return painter_.get();
}

// The painter has to end before the picture is copied, because the recording is complete only
// then. Without an open page nothing happens, so the calls from beginPage(), takePages() and the
// destructor add no page twice.
void KvRenderingCtrl::PageRecorder::endPage() {
  if (!painter_) return;
  painter_->end();
  painter_.reset();
  pages_ << *picture_;
  picture_.reset();
}

QList<QPicture> KvRenderingCtrl::PageRecorder::takePages() {
  endPage();
  return std::move(pages_);
}

KvRenderingCtrl::KvRenderingCtrl(KvPrintController* controller, const QRectF& frame)
    : KvView(frame), printCtrl_(controller), maxPrintableRect_(frame) {
  hide();
}

KvRenderingCtrl::~KvRenderingCtrl() = default;

// Lays the document out at the controller's page bounds before the operation is created. The
// shared print information is copied, not changed.
void KvRenderingCtrl::print() {
  if (!printCtrl_) return;
  setMaxPrintableRect(printCtrl_->imageablePageBounds());
  jobTitle_ = QStringLiteral("transactionListPrint: %1")
                  .arg(QDateTime::currentDateTime().toString(Qt::ISODate));
  printCtrl_->runOperation(std::make_unique<KvPrintOperation>(
      copyOfPrintInfo(printCtrl_->sharedPrintInfo()), jobTitle_));
}

// Unlike print(), this writes its margins into the shared print information before copying it. The
// standard margins apply unless the printing object reports all-zero margins and the controller
// allows them.
void KvRenderingCtrl::printTransfer() {
  if (!printCtrl_) return;
  KvPrintMargins margins = printCtrl_->getSTDPrintMargins();
  const auto& object = printCtrl_->printingObj();
  if (object && object->implements(KvPrintControllerProtocol::GetMarginsForBorder) &&
      object->getMarginsForBorder() == KvPrintMargins{} && printCtrl_->canHaveZeroMargin())
    margins = KvPrintMargins{};
  QPrinter& info = printCtrl_->sharedPrintInfo();
  QPageLayout layout = info.pageLayout();
  // The minimum has to go first, since setMargins() refuses values below it and zero margins would
  // be lost.
  layout.setMinimumMargins(QMarginsF());
  layout.setUnits(QPageLayout::Point);
  layout.setMargins(
      QMarginsF(margins.leftMargin, margins.topMargin, margins.rightMargin, margins.bottomMargin));
  info.setPageLayout(layout);
  // The full paper, with orientation applied, less the margins: A4 of 595 × 842 points with 36 on
  // each side leaves 523 × 770.
  const QSizeF paper = layout.fullRect(QPageLayout::Point).size();
  setMaxPrintableRect(QRectF(margins.leftMargin, margins.topMargin,
                             paper.width() - margins.leftMargin - margins.rightMargin,
                             paper.height() - margins.topMargin - margins.bottomMargin));
  jobTitle_ =
      QStringLiteral("transferPrint: %1").arg(QDateTime::currentDateTime().toString(Qt::ISODate));
  printCtrl_->runOperation(std::make_unique<KvPrintOperation>(copyOfPrintInfo(info), jobTitle_));
}

// The same rectangle is laid out again only if there is no document yet and it has an area. The
// comparison is exact; callers that want to tolerate fractions of a point compare whole points
// first.
void KvRenderingCtrl::setMaxPrintableRect(const QRectF& rect) {
  if (rect == maxPrintableRect_ && hasDocument_) return;
  if (rect == maxPrintableRect_ && !(rect.width() > 0 && rect.height() > 0)) return;
  // Stored before the layout, because layout code may read maxPrintableRect_.
  maxPrintableRect_ = rect;
  createPDFDocumentWithRect(rect);
}

const QList<QPicture>& KvRenderingCtrl::createPDFDocumentWithRect(const QRectF& rect) {
  pages_ = createPDFDataWithRect(rect);
  hasDocument_ = true;
  return pages_;
}

QList<QPicture> KvRenderingCtrl::createPDFDataWithRect(const QRectF& rect) {
  const QRectF page = usablePageRect(rect, maxPrintableRect_);
  PageRecorder recorder(page);
  layoutPDFContextWithPrintableRect(recorder, page);
  return recorder.takePages();
}

QByteArray KvRenderingCtrl::pdfDataWithRect(const QRectF& rect) {
  // Resolved here and passed on, so the PDF page and the recorded layout use the same size.
  const QRectF page = usablePageRect(rect, maxPrintableRect_);
  const QList<QPicture> pages = createPDFDataWithRect(page);
  QByteArray data;
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::WriteOnly)) return {};
  QPdfWriter writer(&buffer);
  writer.setResolution(recordingResolution());
  writer.setPageLayout(QPageLayout(QPageSize(page.size(), QPageSize::Point), QPageLayout::Portrait,
                                   QMarginsF(), QPageLayout::Point));
  QPainter painter;
  if (!painter.begin(&writer)) return {};
  // Points to device dots: at 96 dpi the factor is 96 / 72, and a width of 612 points becomes 816
  // dots.
  const double scale = writer.resolution() / 72.0;
  for (qsizetype i = 0; i < pages.size(); ++i) {
    // begin() has already opened the first page.
    if (i > 0) writer.newPage();
    painter.save();
    painter.scale(scale, scale);
    // Recorded content sits at the page rectangle's own corner, while the PDF page starts at (0,
    // 0).
    painter.translate(-page.topLeft());
    painter.drawPicture(QPointF(0, 0), pages[i]);
    painter.restore();
  }
  painter.end();
  return data;
}

// Each call to the controller draws one page and tells whether it was the last, so the page count
// is known only after drawing. Page numbers passed on start at 1.
void KvRenderingCtrl::layoutPDFContextWithPrintableRect(PageRecorder& context, const QRectF& rect) {
  if (!printCtrl_) return;
  printCtrl_->layoutPrintingObjectWithPageSize(rect.size());
  QRectF page = rect;
  QPainter* painter = context.beginPage(page);
  qint64 number = 1;
  // The printing object ends the document by answering that there are no more pages.
  while (!printCtrl_->isLastPageDrawContentInContextForPageAndRect(painter, number, page)) {
    page = getRectAndSetContextForNextPageInContextWithRect(context, page);
    // The earlier painter was destroyed when the next page began, so it must be fetched again.
    painter = context.painter();
    ++number;
  }
  context.endPage();
  // The frame reaches down to the bottom of the last page: three pages of 720 from y 0 give 2160.
  setFrame(QRectF(frame().x(), frame().y(), frame().width(), page.y() + page.height()));
}

QRectF KvRenderingCtrl::getRectAndSetContextForNextPageInContextWithRect(PageRecorder& context,
                                                                         const QRectF& rect) {
  const QRectF next(rect.x(), rect.y() + rect.height(), rect.width(), rect.height());
  context.beginPage(next);
  return next;
}

// Lays the document out on first need. The recorded pages decide the count; the controller's own
// count serves when none were recorded.
int KvRenderingCtrl::numberOfPages() {
  if (!hasDocument_ && maxPrintableRect_.height() > 0) createPDFDocumentWithRect(maxPrintableRect_);
  if (!pages_.isEmpty()) return int(pages_.size());
  if (!printCtrl_) return 0;
  return int(printCtrl_->numberOfPages());
}

// The page index starts at 0 here, and rounding absorbs small offsets: y 1439.6 with height 720
// gives 2. A zero height is caught before the division.
void KvRenderingCtrl::drawRectInContext(const QRectF& rect, QPainter& painter) {
  const int page =
      rect.y() == 0 || rect.height() <= 0 ? 0 : int(std::lround(rect.y() / rect.height()));
  pageNumber_ = page;
  painter.save();
  drawPageAtIndexInRect(page, maxPrintableRect_, painter);
  painter.restore();
}

void KvRenderingCtrl::drawPageAtIndexInRect(qint64 index, const QRectF& rect, QPainter& painter) {
  // Sub-point differences between the print system's rectangle and ours lay nothing out again.
  if (qint64(rect.width()) != qint64(maxPrintableRect_.width()) ||
      qint64(rect.height()) != qint64(maxPrintableRect_.height()))
    setMaxPrintableRect(rect);
  // Checked after a possible new layout, which can change the number of pages.
  if (index < 0 || index >= pages_.size()) return;
  painter.save();
  // Moves the recording from the corner it was laid out at to the corner asked for.
  painter.drawPicture(rect.topLeft() - maxPrintableRect_.topLeft(), pages_[index]);
  painter.restore();
}

QPointF KvRenderingCtrl::locationOfPrintRect(const QRectF& /*ignored*/) {
  if (!printCtrl_) return {};
  setMaxPrintableRect(printCtrl_->scaledImageablePageBounds());
  const KvPrintMargins margins = printCtrl_->correctMarginsForCurrentPrintingOptions();
  return {margins.leftMargin, margins.topMargin};
}

bool KvRenderingCtrl::renderToPrinter(QPrinter& printer, int fromPage, int toPage,
                                      KvErrorPtr* error) {
  // The printable area in points. Only its size is compared, since the page's origin is taken out
  // again before drawing.
  const QRectF paper = printer.pageLayout().paintRect(QPageLayout::Point);
  if (!hasDocument_ || qint64(paper.width()) != qint64(maxPrintableRect_.width()) ||
      qint64(paper.height()) != qint64(maxPrintableRect_.height()))
    setMaxPrintableRect(paper);
  const auto fail = [&](const QString& description) {
    if (error)
      *error = KvError::errorWithTitleDescription(
          kvp::Localization::localizedString(QStringLiteral("_PRINT_FAILED_TITLE"),
                                             QStringLiteral("KvCoreLocalizable")),
          description);
    return false;
  };
  const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
  const QString refused =
      toFile ? kvp::Localization::localizedString(QStringLiteral("_PRINT_FAILED_PDF_FILE"),
                                                  QStringLiteral("KvCoreLocalizable"))
                   .arg(printer.outputFileName())
             : kvp::Localization::localizedString(QStringLiteral("_PRINT_FAILED_PRINTER"),
                                                  QStringLiteral("KvCoreLocalizable"))
                   .arg(printer.printerName());
  // Must precede begin(), as QPrinter does not accept a new resolution while it is being painted
  // on.
  printer.setResolution(recordingResolution());
  QPainter painter;
  if (!painter.begin(&printer)) return fail(refused);
  // At least 1, so that the clamps below have a valid range. With five pages, 0 and 0 print 1 to
  // 5, 3 and 9999 print 3 to 5, and 8 and 2 print page 5.
  const int count = std::max(1, numberOfPages());
  const int first = std::clamp(fromPage > 0 ? fromPage : 1, 1, count);
  const int last = std::clamp(toPage > 0 ? toPage : count, first, count);
  const double scale = printer.resolution() / 72.0;
  KvPrintOperation* operation = printCtrl_ ? printCtrl_->runningOperation() : nullptr;
  for (int page = first; page <= last; ++page) {
    if (page > first && !printer.newPage()) {
      painter.end();
      return fail(refused);
    }
    if (operation) operation->setCurrentPage(page);
    painter.save();
    painter.scale(scale, scale);
    painter.translate(-maxPrintableRect_.topLeft());
    drawPageAtIndexInRect(page - 1, maxPrintableRect_, painter);
    painter.restore();
  }
  // Output is finished by end(), so a failure can still show up after the last page was drawn.
  if (!painter.end() || printer.printerState() == QPrinter::Error) return fail(refused);
  return true;
}
