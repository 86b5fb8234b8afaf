// Printing a transfer form: only the field texts, placed on the paper where the form lies in
// the printer, turned by a quarter turn when the form goes in with its right side first.
#include <QtGui/QFont>
#include <QtGui/QPainter>

#include "BreloraStats.h"
#include "KvPrintController.h"
#include "KvPrintHelper.h"
#include "KvTransferPrintingTextField.h"
#include "KvTransferPrintingView.h"
#include "KvTransferTemplateKeys.h"
#include "KvTransferTemplatePrintingCtrl.h"
#include "KvUnsentFormGuard.h"

namespace K = KvTransferTemplateKeys;

void KvTransferTemplatePrintingCtrl::print(QObject* /*sender*/) {
  printCtrl_ = KvPrintController::getSharedPrintCtrl();
  if (!printCtrl_ || printCtrl_->isPrinting()) return;
  if (printAccessoryView_ && !printAccessoryView_->parent()) delete printAccessoryView_.data();
  printAccessoryView_ = new KvTransferPrintingView(QRectF(0, 0, 300, 80));  // see above
  printAccessoryView_->setDelegate(this);
  if (!printingObject_) printingObject_ = makePrintingObject();
  printCtrl_->setModalWindow(window_);
  printCtrl_->setPrintingObj(printingObject_);
  printCtrl_->setPrintAccessorizing(printAccessoryView_);
  // The form asks for a borderless page from its first job on: allowed only while drawing, the
  // first job would be laid out with the standard margins and print the texts off their place.
  printCtrl_->setCanHaveZeroMargin(true);
  printCtrl_->startTransferPrinting();
  // Only a job that really started counts.
  if (printCtrl_->isPrinting())
    BreloraStats::sharedStats().incrementCounterForStatsKey(printStatsKey());
}

void KvTransferTemplatePrintingCtrl::transferTemplatePaperAlignment(int alignment) {
  paperAlignment_ = alignment;
  if (printCtrl_) printCtrl_->previewNeedsLayout();
}

unsigned KvTransferTemplatePrintingCtrl::implementedOperations() const {
  return InitializeLayout | GetMarginsForBorder | DrawPage | NumberOfPages | PrintDidFinish;
}

void KvTransferTemplatePrintingCtrl::printCtrlInitializeLayoutWithSize(
    KvPrintController& /*controller*/, const QSizeF& size) {
  pageSize_ = size;
}

double KvTransferTemplatePrintingCtrl::offsetAcrossPaper(double paperExtent, double formExtent,
                                                         int alignment) {
  if (alignment == 1) return paperExtent - formExtent;
  if (alignment == 0) return paperExtent / 2 - formExtent / 2;
  return 0;
}

bool KvTransferTemplatePrintingCtrl::printCtrlDrawPageContentInContextWithRect(
    KvPrintController& controller, qint64 /*page*/, QPainter* context, const QRectF& rect) {
  controller.setCanHaveZeroMargin(true);
  drawPageInContext(context, rect);
  controller.needsRedraw();
  return true;
}

void KvTransferTemplatePrintingCtrl::drawPageInContext(QPainter* context, const QRectF& rect) {
  const auto& dict = *store_.templateDict();
  const QRectF form = store_.getTemplateRect();
  const double tw = form.width(), th = form.height();
  const double ox = rect.x(), oy = rect.y();
  const QVariant right = dict.value(K::kPrinterRight);
  const bool turned = !right.isValid() || right.toBool();
  const double paperWidth = pageSize_.width() + 2 * ox;
  const double paperHeight = pageSize_.height() + 2 * oy;
  if (context) context->save();
  double d = 0;
  if (turned) {
    if (context) {
      context->rotate(270);
      context->translate(-tw, 0);
    }
    middlePoint_ = QPointF(paperHeight / 2, paperWidth / 2);
    d = offsetAcrossPaper(paperWidth, th, paperAlignment_);
  } else {
    middlePoint_ = QPointF(paperWidth / 2, paperHeight / 2);
    d = offsetAcrossPaper(paperWidth, tw, paperAlignment_);
  }
  const bool inCm = KvTransferTemplateStore::elementsInCm(dict);
  for (qsizetype i = 0; i < textFieldsArray_.size() && context; ++i) {
    const KvTransferPrintingTextField* field = textFieldsArray_[i];
    const QString value = field->stringValue();
    if (value.isEmpty()) continue;
    const std::optional<QRectF> points =
        KvTransferTemplateStore::elementRectInPoints(*fieldElements_[i], inCm);
    if (!points) continue;
    QRectF place = KvTransferTemplateStore::flipRectInRect(*points, form);
    place = turned ? place.translated(-oy, d) : place.translated(d, oy);
    // The paper gets the form's own size of the font, whatever the window's zoom.
    const QFont font = fieldFont(11);
    const bool boxes =
        field->useBoxes() && field->maxBoxes() != 0 &&
        KvTransferPrintingTextField::characterCount(value) <= qsizetype(field->maxBoxes());
    if (boxes)
      KvPrintHelper::drawStringRectContextFontAlignmentUsesBoxesMaxBoxes(
          value, place, context, font, field->textAlignment(), true, qint64(field->maxBoxes()));
    else
      KvPrintHelper::drawStringRectContextFontAlignmentLineBreakModeColor(
          value, place, context, font, field->textAlignment(), 2, KvColor(0, 0, 0, 1));
  }
  if (context) context->restore();
}

void KvTransferTemplatePrintingCtrl::kavaroPrintDidFinish(KvPrintController& controller) {
  // The window was closed while the job ran: the controller goes now.
  if (closing_) {
    deleteLater();
    return;
  }
  if (window_) controller.setModalWindow(nullptr);
  // Printed: the form holds nothing that is not on paper.
  if (controller.printState() == 1) unsent_->markAtRest();
}
