/*
 * Runs one print job at a time for a printing object. setPrintingObj checks the object and makes
 * the renderer for its print method, startJob hands over to that renderer, and runOperation takes
 * the job's operation and either opens the print panel or writes the test file. While pages are
 * rendered, the controller passes layout and drawing requests on to the object. Printed, cancelled
 * and failed operations all end in printOperationDidRunSuccessContextInfo, which releases object,
 * renderer and operation. isPrinting_ guards the shared state: while it is set, object, options
 * view and window cannot be replaced.
 */
#include "KvPrintController.h"

#include <QtCore/QTimer>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>
#include <QtWidgets/QWidget>

#include <cmath>

#include "KvAlert.h"
#include <QtCore/QDebug>
#include "KvPrintControllerProtocol.h"
#include "KvPrintOperation.h"
#include "KvPrintPanel.h"
#include "KvRenderingCtrl.h"
#include "KvRenderingPreviewCtrl.h"

namespace {

KvPrintController* g_sharedPrintController = nullptr;  // the application delegate's instance

// In points: 3 × 72 / 25.4 = 8.5039.
constexpr double kThreeMillimetres = 8.5039;

// An object must be able to lay itself out and to draw, either by page number or page after page.
// One that cannot is treated by setPrintingObj like null.
bool qualifies(const KvPrintControllerProtocol& object) {
  return object.implements(KvPrintControllerProtocol::InitializeLayout) &&
         (object.implements(KvPrintControllerProtocol::DrawPage) ||
          object.implements(KvPrintControllerProtocol::DrawNextPage));
}

}  // namespace

KvPrintController::KvPrintController(QObject* parent)
    : QObject(parent), sharedPrintInfo_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  g_sharedPrintController = this;
  canHaveZeroMargin_ = false;
  QPageLayout layout = sharedPrintInfo_->pageLayout();
  // Margins are read in the layout's own units, so points must be set before the margins are.
  layout.setUnits(QPageLayout::Point);
  // QPageLayout refuses margins below its minimum, so the minimum is lowered to zero first.
  layout.setMinimumMargins(QMarginsF());
  layout.setMargins(
      QMarginsF(kThreeMillimetres, kThreeMillimetres, kThreeMillimetres, kThreeMillimetres));
  sharedPrintInfo_->setPageLayout(layout);
  // In full page mode paintRect() would be the whole paper, and the page bounds computed below
  // would ignore the margins.
  sharedPrintInfo_->setFullPage(false);
}

KvPrintController::~KvPrintController() {
  if (g_sharedPrintController == this) g_sharedPrintController = nullptr;
  // The current operation is only a plain pointer to what operation_ owns, so it is cleared before
  // the operation is destroyed. One set by someone else is left alone.
  if (operation_ && KvPrintOperation::currentOperation() == operation_.get())
    KvPrintOperation::setCurrentOperation(nullptr);
  operation_.reset();
  renderer_.reset();
}

KvPrintController* KvPrintController::getSharedPrintCtrl() { return g_sharedPrintController; }

void KvPrintController::setPrintingObj(const std::shared_ptr<KvPrintControllerProtocol>& object) {
  // Replacing the object or its renderer under a running job would pull them from under its
  // panel and its print operation.
  if (isPrinting_) {
    qWarning().noquote() << QStringLiteral(
        "print: a new printing object was refused while a job runs");
    return;
  }
  // Null or an unsuitable object also clears the previous one, after which startJob returns
  // without doing anything.
  if (object && qualifies(*object)) {
    printingObj_ = object;
    makeRenderer();
  } else {
    printingObj_.reset();
    renderer_.reset();
    printMethod_ = 0;
  }
}

void KvPrintController::makeRenderer() {
  // Method 1 draws by page number, method 2 asks for the next page each time. Any other value
  // leaves no renderer, and then no job can start.
  renderer_.reset();
  printMethod_ = printingObj_->printMehodsToUse();
  if (printMethod_ == 1)
    renderer_ = std::make_unique<KvRenderingPreviewCtrl>(this, QRectF());
  else if (printMethod_ == 2)
    renderer_ = std::make_unique<KvRenderingCtrl>(this, QRectF());
}

void KvPrintController::setPrintAccessorizing(KvPrintAccessorizingViewProtocol* view) {
  // The view is handed to the present renderer and not kept here, so this has to follow
  // setPrintingObj: before it there may be no renderer, and a new object brings a new one.
  if (renderer_ && !isPrinting_) renderer_->setPrintAccessorizing(view);
}

void KvPrintController::setModalWindow(QWidget* window) {
  // Forgotten at the end of each job, so it has to be set again before the next.
  if (!isPrinting_) modalWindow_ = window;
}

void KvPrintController::startPrinting() { startJob(false); }

void KvPrintController::startTransferPrinting() { startJob(true); }

void KvPrintController::startJob(bool transfer) {
  // A second request while a job runs is refused: cleaning up here would release the renderer
  // that the open panel still uses.
  if (isPrinting_) {
    qWarning().noquote() << QStringLiteral("print: a start request was refused while a job runs");
    return;
  }
  if (!printingObj_ || !renderer_) return;
  // Set before the renderer is called: if the job ended within that call, setting the flag
  // afterwards would leave it on and block all later jobs.
  isPrinting_ = true;
  if (transfer)
    renderer_->printTransfer();
  else
    renderer_->print();
}

void KvPrintController::setPrintingObjAndStartPrintWithSender(
    const std::shared_ptr<KvPrintControllerProtocol>& object, QObject* /*sender*/) {
  // Checked here so that a request during a job is dropped quietly; the two calls below would each
  // log a warning.
  if (isPrinting_) return;
  setPrintingObj(object);
  startPrinting();
}

KvPrintMargins KvPrintController::getSTDPrintMargins() const {
  const KvPrintOperation* operation = KvPrintOperation::currentOperation();
  if (!operation || !operation->printInfo())
    return {kThreeMillimetres, kThreeMillimetres, kThreeMillimetres, kThreeMillimetres};
  const QMarginsF margins = operation->printInfo()->pageLayout().margins(QPageLayout::Point);
  // KvPrintMargins is filled as top, bottom, left, right, whereas QMarginsF takes left, top,
  // right, bottom.
  return {margins.top(), margins.bottom(), margins.left(), margins.right()};
}

KvPrintMargins KvPrintController::getPrintMargins() const {
  if (printingObj_ && printingObj_->implements(KvPrintControllerProtocol::GetMarginsForBorder)) {
    const KvPrintMargins m = printingObj_->getMarginsForBorder();
    // The object's own margins win over the operation's, but a negative side counts as zero: −5
    // becomes 0.
    return {std::max(0.0, m.topMargin), std::max(0.0, m.bottomMargin), std::max(0.0, m.leftMargin),
            std::max(0.0, m.rightMargin)};
  }
  return getSTDPrintMargins();
}

namespace {
// The printer of the running operation comes first, as its paper and margins may differ from the
// shared defaults, which serve between jobs.
const QPrinter* currentPrintInfo(const QPrinter* shared) {
  const KvPrintOperation* operation = KvPrintOperation::currentOperation();
  if (operation && operation->printInfo()) return operation->printInfo();
  return shared;
}
}  // namespace

QRectF KvPrintController::imageablePageBounds() const {
  const QPrinter* info = currentPrintInfo(sharedPrintInfo_.get());
  if (!info) return {};
  return info->pageLayout().paintRect(QPageLayout::Point);
}

QRectF KvPrintController::scaledImageablePageBounds() const {
  QRectF bounds = imageablePageBounds();
  const KvPrintOperation* operation = KvPrintOperation::currentOperation();
  const float factor = operation ? float(operation->scalingFactor()) : 1.0f;
  // Only the size is scaled and rounded down; the origin stays. A width of 500.5 at factor 1.5
  // gives 750.75 and so 750. Without an operation the factor is 1 and only the rounding remains; a
  // factor of zero or less leaves the bounds as they are.
  if (factor > 0)
    bounds.setSize(
        QSizeF(std::floor(bounds.width() * factor), std::floor(bounds.height() * factor)));
  return bounds;
}

KvPrintMargins KvPrintController::correctMarginsForCurrentPrintingOptions() const {
  const QPrinter* info = currentPrintInfo(sharedPrintInfo_.get());
  if (!info) return {};
  const QRectF paint = info->pageLayout().paintRect(QPageLayout::Point);
  return {std::abs(paint.top()), std::abs(paint.top()), std::abs(paint.left()),
          std::abs(paint.left())};
}

QRectF KvPrintController::availableRectForCurrentPrintingOptions() const {
  const QPrinter* info = currentPrintInfo(sharedPrintInfo_.get());
  if (!info) return {};
  const QRectF paper = info->pageLayout().fullRect(QPageLayout::Point);
  const QRectF paint = info->pageLayout().paintRect(QPageLayout::Point);
  return {std::abs(paper.left()), std::abs(paper.top()), paint.right(), paint.bottom()};
}

QString KvPrintController::defaultPrinterID() const {
  const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
  return printer.isNull() ? QString() : printer.printerName();
}

void KvPrintController::needsRedraw() {
  if (renderer_) renderer_->previewNeedsRedraw();
}

void KvPrintController::previewNeedsLayout() {
  if (renderer_) renderer_->createPDFDocumentWithRect(renderer_->maxPrintableRect());
}

QByteArray KvPrintController::generatePDFData() {
  if (!printingObj_ || !renderer_) return {};
  // Needs an object and a renderer but no running job. The size is fixed and matches the one
  // printableRect answers without a renderer.
  return renderer_->pdfDataWithRect(QRectF(0, 0, 451, 662));
}

QRectF KvPrintController::printableRect() const {
  return renderer_ ? renderer_->maxPrintableRect() : QRectF(0, 0, 451, 662);
}

bool KvPrintController::isLastPageDrawContentInContextForPageAndRect(QPainter* context, qint64 page,
                                                                     const QRectF& rect) {
  if (!printingObj_) return false;
  if (printMethod_ == 2) {
    if (!printingObj_->implements(KvPrintControllerProtocol::HasMorePages)) return false;
    // Asked before drawing, so the object must answer for what follows the page about to be drawn.
    // For three pages the answers are true, true, false, and the third call reports the last page.
    const bool more = printingObj_->hasMorePages();
    printingObj_->printCtrlDrawNextPageContentInContextWithRect(*this, context, rect);
    return !more;
  }
  if (printMethod_ == 1) {
    // Nothing can be drawn by page number here, so true tells the renderer that no page follows.
    if (!printingObj_->implements(KvPrintControllerProtocol::DrawPage)) return true;
    return printingObj_->printCtrlDrawPageContentInContextWithRect(*this, page, context, rect);
  }
  return false;
}

void KvPrintController::layoutPrintingObjectWithPageSize(const QSizeF& size) {
  if (printingObj_) printingObj_->printCtrlInitializeLayoutWithSize(*this, size);
}

qint64 KvPrintController::numberOfPages() {
  if (!printingObj_ || !printingObj_->implements(KvPrintControllerProtocol::NumberOfPages))
    return -1;
  return printingObj_->numberOfPages();
}

void KvPrintController::runOperation(std::unique_ptr<KvPrintOperation> operation) {
  operation_ = std::move(operation);
  KvPrintOperation::setCurrentOperation(operation_.get());
  // Kept by the callbacks below to recognise their own job: if operation_ has been replaced or
  // released by the time one fires, it does nothing.
  KvPrintOperation* running = operation_.get();
  if (!testPDFPath_.isEmpty()) {
    QPrinter* printer = running->printInfo();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(testPDFPath_);
    if (testPaper_.isValid()) printer->setPageSize(testPaper_);
    // The job ends on the next turn, as one that ran in the print system would.
    QTimer::singleShot(0, this, [this, running] {
      if (operation_.get() == running) printRunningOperation(0, 0);
    });
    return;
  }
  auto* panel = new KvPrintPanel(this, running, modalWindow_);
  running->setPrintPanel(panel);
  connect(panel, &KvPrintPanel::printRequested, this, [this, running](int from, int to) {
    if (operation_.get() == running) printRunningOperation(from, to);
  });
  connect(panel, &KvPrintPanel::cancelled, this, [this, running] {
    if (operation_.get() != running) return;
    // Set before the job is ended, because canPrintJobFinished reads this flag to tell a cancelled
    // job from a printed one.
    running->setCancelled(true);
    printOperationDidRunSuccessContextInfo(running, false);
  });
  panel->open();
}

void KvPrintController::printRunningOperation(int fromPage, int toPage) {
  KvPrintOperation* running = operation_.get();
  if (!running || !renderer_ || !running->printInfo()) return;
  KvErrorPtr error;
  // A failure ends the job inside failOperation, hence the return: going on would end it a second
  // time.
  if (!renderer_->renderToPrinter(*running->printInfo(), fromPage, toPage, &error)) {
    failOperation(running, error);
    return;
  }
  printOperationDidRunSuccessContextInfo(running, true);
}

// Marks the operation cancelled, reports the error and ends the job. The report comes before the
// end because ending clears modalWindow_, which the alert is shown for. An installed
// errorPresenter_ takes the place of the alert, and a null error ends the job without a message.
void KvPrintController::failOperation(KvPrintOperation* operation, const KvErrorPtr& error) {
  if (operation) operation->setCancelled(true);
  if (error) {
    qWarning().noquote() << QStringLiteral("print: ") + error->description();
    if (errorPresenter_) {
      errorPresenter_(error);
    } else {
      auto alert = std::make_shared<KvAlert>(error);
      alert->showForWindow(modalWindow_);
    }
  }
  printOperationDidRunSuccessContextInfo(operation, false);
}

void KvPrintController::printOperationDidRunSuccessContextInfo(KvPrintOperation* operation,
                                                               bool /*success*/) {
  // The panel's options view may belong to the printing object, which the finish releases:
  // the panel gives it back first.
  if (operation && operation == KvPrintOperation::currentOperation())
    operation->setPrintPanel(nullptr);
  // Must run while the operation is still current, since it reads the cancelled state through
  // currentOperation(). The outcome comes from that flag, so callers set it beforehand.
  if (operation) canPrintJobFinished(operation->currentPage());
  if (operation && operation == KvPrintOperation::currentOperation()) {
    operation->setPrintInfo(nullptr);
    KvPrintOperation::setCurrentOperation(nullptr);
  }
  endOfJobCleanUp();
  // Destroyed last, as the steps above still use it.
  if (operation && operation == operation_.get()) operation_.reset();
}

// Sets printState_ to 2 for a cancelled job, 1 for one that ran, and 0 without a renderer or
// current operation. If the current operation has the renderer's job title but stands on another
// page, say 5 when 3 was passed, it asks again every second with the same 3. It finishes once the
// pages match, the job is cancelled or the operation is no longer current.
void KvPrintController::canPrintJobFinished(qint64 page) {
  printState_ = 0;
  const KvPrintOperation* current = KvPrintOperation::currentOperation();
  if (renderer_ && current) printState_ = current->isCancelled() ? 2 : 1;
  if (printState_ != 2 && current && renderer_ && current->jobTitle() == renderer_->jobTitle() &&
      current->currentPage() != page) {
    QTimer::singleShot(1000, this, [this, page] { canPrintJobFinished(page); });
    return;
  }
  printJobDidFinish();
}

void KvPrintController::printJobDidFinish() {
  modalWindow_ = nullptr;
  // The object may start the next job from its finish call; it is released after it returns.
  const std::shared_ptr<KvPrintControllerProtocol> object = std::move(printingObj_);
  printingObj_.reset();
  printMethod_ = 0;
  renderer_.reset();
  // Cleared before the finish call; otherwise a new job started from there would be refused.
  isPrinting_ = false;
  if (object && object->implements(KvPrintControllerProtocol::PrintDidFinish))
    object->kavaroPrintDidFinish(*this);
}

void KvPrintController::printJobDidCanceld() {
  printState_ = 2;
  const std::shared_ptr<KvPrintControllerProtocol> object = std::move(printingObj_);
  printingObj_.reset();
  printMethod_ = 0;
  renderer_.reset();
  if (object && object->implements(KvPrintControllerProtocol::PrintDidFinish))
    object->kavaroPrintDidFinish(*this);
}

// Repeats part of printJobDidFinish for a job that ends with a null operation, where that method
// is not reached: without this isPrinting_ would stay set.
void KvPrintController::endOfJobCleanUp() {
  modalWindow_ = nullptr;
  renderer_.reset();
  isPrinting_ = false;
}

// Read when runOperation starts a job. An empty path brings the panel back, and an invalid paper
// keeps the printer's own page size.
void KvPrintController::setPrintsToPDFFileForTesting(const QString& path, const QPageSize& paper) {
  testPDFPath_ = path;
  testPaper_ = paper;
}
