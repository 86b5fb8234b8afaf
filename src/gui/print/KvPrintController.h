#pragma once

#include <QtCore/QObject>
#include <QtGui/QPageSize>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

#include "KvError.h"
#include "KvInternalRendererProtocol.h"
#include "KvPrintMargins.h"

class KvPrintAccessorizingViewProtocol;
class KvPrintControllerProtocol;
class KvPrintOperation;
class KvRenderingCtrl;
class QPrinter;

// The application's one print controller: takes a printing object, chooses its renderer, runs
// the print panel as a window-modal sheet on the window the user printed from, prints and tells
// the object once when the job has ended (printState 1 printed, 2 cancelled or failed). A start
// request while a job runs is refused and changes nothing. A failed job (the printer refuses, the
// PDF file cannot be written) ends with printState 2 and the error shown as an alert.
//
// The application delegate creates the one instance at launch; getSharedPrintCtrl answers it
// (none before). The printing object is shared with its creator while the job runs; the modal
// window is not owned. Main thread only.
class KvPrintController : public QObject, public KvInternalRendererProtocol {
 public:
  explicit KvPrintController(QObject* parent = nullptr);
  ~KvPrintController() override;
  KvPrintController(const KvPrintController&) = delete;
  KvPrintController& operator=(const KvPrintController&) = delete;

  static KvPrintController* getSharedPrintCtrl();

  KvRenderingCtrl* renderer() const { return renderer_.get(); }
  int printMethod() const { return printMethod_; }
  const std::shared_ptr<KvPrintControllerProtocol>& printingObj() const { return printingObj_; }
  // A qualifying object replaces the current one and gets its renderer; any other leaves the
  // controller without printing object. Refused while a job runs.
  void setPrintingObj(const std::shared_ptr<KvPrintControllerProtocol>& object);
  // Hands the accessory view to the renderer (so after setPrintingObj).
  void setPrintAccessorizing(KvPrintAccessorizingViewProtocol* view);
  QWidget* modalWindow() const { return modalWindow_; }
  void setModalWindow(QWidget* window);
  bool canHaveZeroMargin() const { return canHaveZeroMargin_; }
  void setCanHaveZeroMargin(bool on) { canHaveZeroMargin_ = on; }
  bool isPrinting() const { return isPrinting_; }
  // 0 nothing known yet, 1 the last job printed, 2 it was cancelled or failed.
  int printState() const { return printState_; }

  void startPrinting();
  void startTransferPrinting();
  void setPrintingObjAndStartPrintWithSender(
      const std::shared_ptr<KvPrintControllerProtocol>& object, QObject* sender);

  KvPrintMargins getSTDPrintMargins() const;
  KvPrintMargins getPrintMargins() const;
  QRectF imageablePageBounds() const;
  QRectF scaledImageablePageBounds() const;
  QRectF calculatePaperSizeAndMargins() const { return imageablePageBounds(); }
  KvPrintMargins correctMarginsForCurrentPrintingOptions() const;
  QRectF availableRectForCurrentPrintingOptions() const;
  // The default printer's name; null when there is none.
  QString defaultPrinterID() const;

  void needsRedraw();
  void previewNeedsDisplay() { needsRedraw(); }
  void previewNeedsLayout();
  // The did-run callback of a print operation (none: the clean-up alone).
  void printOperationDidRunSuccessContextInfo(KvPrintOperation* operation, bool success);
  void canPrintJobFinished(qint64 page);
  void printJobDWillFinish() { canPrintJobFinished(0); }
  void printJobDidCanceld();
  // The pages as PDF of 451 × 662 points; empty without printing object.
  QByteArray generatePDFData();
  QRectF printableRect() const;

  // ---- KvInternalRendererProtocol ----
  bool isLastPageDrawContentInContextForPageAndRect(QPainter* context, qint64 page,
                                                    const QRectF& rect) override;
  void layoutPrintingObjectWithPageSize(const QSizeF& size) override;
  qint64 numberOfPages() override;

  // ---- Used by the renderer ----
  // The print information the next job starts from (kept between jobs).
  QPrinter& sharedPrintInfo() const { return *sharedPrintInfo_; }
  KvPrintOperation* runningOperation() const { return operation_.get(); }
  // Runs the job of the renderer: the panel, or the test destination without it.
  void runOperation(std::unique_ptr<KvPrintOperation> operation);
  // Ends a job that could not be printed: printState 2 and the error shown.
  void failOperation(KvPrintOperation* operation, const KvErrorPtr& error);
  // Prints the running operation to its print information and ends the job.
  void printRunningOperation(int fromPage, int toPage);

  // ---- Tests ----
  // Jobs then run without panel into this PDF file with the paper size and end as a finished job
  // would (on the next turn of the event loop). An empty path shows the panel again.
  void setPrintsToPDFFileForTesting(const QString& path, const QPageSize& paper = QPageSize());
  // Where failures are shown; an alert (a sheet on the modal window) by default.
  void setErrorPresenter(std::function<void(const KvErrorPtr&)> presenter) {
    errorPresenter_ = std::move(presenter);
  }

 private:
  void makeRenderer();
  void printJobDidFinish();
  void endOfJobCleanUp();
  void startJob(bool transfer);

  std::unique_ptr<KvRenderingCtrl> renderer_;
  std::unique_ptr<KvPrintOperation> operation_;
  std::unique_ptr<QPrinter> sharedPrintInfo_;
  std::shared_ptr<KvPrintControllerProtocol> printingObj_;
  QPointer<QWidget> modalWindow_;
  int printMethod_ = 0;
  bool canHaveZeroMargin_ = false;
  bool isPrinting_ = false;
  int printState_ = 0;
  QString testPDFPath_;
  QPageSize testPaper_;
  std::function<void(const KvErrorPtr&)> errorPresenter_;
};
