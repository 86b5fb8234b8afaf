/*
 * Drives a modal window that shows a transfer form template with text fields to fill in and print,
 * and that can switch to editing the template. The store holds the current template; setTemplate()
 * builds a field for each element with a frame, and textFieldsArray_ and fieldElements_ run in
 * parallel so that a resize can place the fields again. In edit mode the fields are hidden, and
 * the edit view and edit controls work on the same shared elements, with templateChanged_ noting
 * unsaved work. Closing runs through windowShouldClose(), finishClosing() and close(), after which
 * the controller deletes itself.
 */
#include "KvTransferTemplatePrintingCtrl.h"

#include <QtCore/QDir>
#include <QtCore/QEvent>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QFont>
#include <QtWidgets/QDialog>

#include <algorithm>
#include <cmath>

#include "BreloraStats.h"
#include "KvButton.h"
#include "KvCCountryManager.h"
#include "KvColor.h"
#include "KvColorableBar.h"
#include "KvOsxStandardWindow.h"
#include "KvPrintController.h"
#include "KvTransferPrintingArrowView.h"
#include "KvTransferPrintingTextField.h"
#include "KvUnsentFormGuard.h"
#include "KvWorkWindow.h"
#include "KvTransferPrintingControlsView.h"
#include "KvTransferPrintingEditControlsView.h"
#include "KvTransferPrintingEditView.h"
#include "KvTransferPrintingImageView.h"
#include "KvTransferPrintingMaskView.h"
#include "KvTransferPrintingTemplateDescriptionView.h"
#include "KvTransferPrintingTextField.h"
#include "KvTransferPrintingView.h"
#include "KvTransferTemplateImportPanel.h"
#include "KvTransferTemplateKeys.h"
#include "KvView.h"
#include "Localization.h"

namespace K = KvTransferTemplateKeys;
using Code = KvTransferPrintingEditControlsView::SettingCode;

namespace {

QString text(const char* key) {
  return kvp::Localization::localizedStringOrEmpty(QString::fromUtf8(key),
                                                   QStringLiteral("KvCoreLocalizable"));
}

// The platform's "%@" formats with one argument.
QString format(const char* key, const QString& argument) {
  QString result = text(key);
  result.replace(QStringLiteral("%@"), argument);
  return result;
}

// The form area and the bar take 447 + 40 = 487 of the 600 points of height, which leaves 113 for
// the inspector below them.
constexpr double kWindowWidth = 800;
constexpr double kWindowHeight = 600;
constexpr double kFormAreaHeight = 447;
constexpr double kBarHeight = 40;

// What a setting code changes: a key of the template or of the selected element, and what the
// window does after storing it.
enum class Target { Template, Element };
// Relayout and PrinterSide lead to the same work; Measurement does that work too, after telling
// the edit view about the new unit.
enum class FollowUp { None, Relayout, Measurement, PrinterSide, RedrawEditor };
// One row of the table below. The key is held by address, so a row refers to the shared constant
// and not to a copy of its text.
struct Setting {
  qint32 code;
  Target target;
  const QString* key;
  FollowUp followUp;
};

// Codes that are a plain "store this value under that key". The picture and the adding and
// removing of elements are handled before the table is searched; a code found in neither place is
// ignored.
const Setting kSettings[] = {
    {Code::DocumentHeight, Target::Template, &K::kDocumentHeight, FollowUp::Relayout},
    {Code::DocumentWidth, Target::Template, &K::kDocumentWidth, FollowUp::Relayout},
    {Code::Measurement, Target::Template, &K::kUnit, FollowUp::Measurement},
    {Code::PrinterRight, Target::Template, &K::kPrinterRight, FollowUp::PrinterSide},
    {Code::ElementX, Target::Element, &K::kX, FollowUp::RedrawEditor},
    {Code::ElementY, Target::Element, &K::kY, FollowUp::RedrawEditor},
    {Code::ElementWidth, Target::Element, &K::kWidth, FollowUp::RedrawEditor},
    {Code::ElementHeight, Target::Element, &K::kHeight, FollowUp::RedrawEditor},
    {Code::ElementMaxChars, Target::Element, &K::kMaxChars, FollowUp::RedrawEditor},
    {Code::ElementUseBoxes, Target::Element, &K::kUseBoxes, FollowUp::RedrawEditor},
    {Code::ElementNumBoxes, Target::Element, &K::kNumBoxes, FollowUp::RedrawEditor},
    {Code::ElementPrefix, Target::Element, &K::kPrefix, FollowUp::None},
    {Code::ElementSuffix, Target::Element, &K::kSuffix, FollowUp::None},
    {Code::ElementAlignment, Target::Element, &K::kAlignment, FollowUp::None},
    {Code::ElementTransaction, Target::Element, &K::kRelevantTransactionIndex, FollowUp::None},
    {Code::ElementType, Target::Element, &K::kType, FollowUp::None},
};

// A missing key means the printer is on the right. A value that sanitizedTopLevel() dropped for
// its kind is missing too, and so also counts as right; a stored false or 0 gives the other side.
bool printerRight(const KvTransferTemplateDictionary& dict) {
  const QVariant value = dict.value(K::kPrinterRight);
  return !value.isValid() || value.toBool();
}

// Asks whether a template file of that name is to be replaced: OK overwrites it, so Return and
// the first focus stay with Cancel.
std::shared_ptr<KvAlert> overwriteQuestion(const QString& name, KvAlertProtocol* delegate,
                                           const QVariantMap& context) {
  // The context comes back in alertDidCloseWithResult(), which takes from it the package to
  // overwrite and whether the window closes afterwards.
  auto alert = std::make_shared<KvAlert>(format("_TEMPLATE_OVERWRITE_FILE", name),
                                         format("_TEMPLATE_OVERWRITE_FILE_DESC", name), true,
                                         delegate, context);
  alert->setRoleOfButton(alert->okButton(), KvErrorButtonDefinition::Destructive);
  return alert;
}

}  // namespace

// The printing object handed to the print controller: it lives as long as the print controller
// holds it and forwards to the window's controller while that exists.
class KvTransferTemplatePrintingCtrl::PrintingObject : public KvPrintControllerProtocol {
 public:
  explicit PrintingObject(KvTransferTemplatePrintingCtrl* owner) : owner_(owner) {}
  unsigned implementedOperations() const override {
    // The QPointer turns null when the controller is destroyed, so a print controller that still
    // holds this object is told that no operation is implemented.
    return owner_ ? owner_->implementedOperations() : 0;
  }
  void printCtrlInitializeLayoutWithSize(KvPrintController& controller,
                                         const QSizeF& size) override {
    if (owner_) owner_->printCtrlInitializeLayoutWithSize(controller, size);
  }
  int printMehodsToUse() override { return 1; }
  KvPrintMargins getMarginsForBorder() override { return {0, 0, 0, 0}; }
  qint64 numberOfPages() override { return 1; }
  bool printCtrlDrawPageContentInContextWithRect(KvPrintController& controller, qint64 page,
                                                 QPainter* context, const QRectF& rect) override {
    // Without the controller the page counts as drawn and stays empty.
    return owner_
               ? owner_->printCtrlDrawPageContentInContextWithRect(controller, page, context, rect)
               : true;
  }
  void kavaroPrintDidFinish(KvPrintController& controller) override {
    if (owner_) owner_->kavaroPrintDidFinish(controller);
  }

 private:
  QPointer<KvTransferTemplatePrintingCtrl> owner_;
};

std::shared_ptr<KvPrintControllerProtocol> KvTransferTemplatePrintingCtrl::makePrintingObject() {
  return std::make_shared<PrintingObject>(this);
}

KvTransferPrintingTemplateDescriptionView* KvTransferTemplatePrintingCtrl::descriptionView() const {
  return descriptionView_;
}

QWidget* KvTransferTemplatePrintingCtrl::window() const { return window_; }

KvView* KvTransferTemplatePrintingCtrl::contentView() const { return contentView_; }

KvTransferPrintingView* KvTransferTemplatePrintingCtrl::printAccessoryView() const {
  return printAccessoryView_;
}

// The families are tried in order, and the style hint asks for another typewriter face when none
// is installed. The size is rounded and raised to at least 1, because setPixelSize() refuses zero
// and negative sizes: 16.5 gives 17, and 0.3 gives 1.
QFont KvTransferTemplatePrintingCtrl::fieldFont(double size) {
  QFont font;
  font.setFamilies({QStringLiteral("Courier"), QStringLiteral("Nimbus Mono PS"),
                    QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
  font.setStyleHint(QFont::TypeWriter);
  // Pixels of the drawing: points on the page, whatever the resolution of the device.
  font.setPixelSize(std::max(1, int(std::lround(size))));
  return font;
}

const QString& KvTransferTemplatePrintingCtrl::openStatsKey() {
  static const QString key = QStringLiteral("open_transfer_template_gui");
  return key;
}

const QString& KvTransferTemplatePrintingCtrl::printStatsKey() {
  static const QString key = QStringLiteral("print_transfer_template");
  return key;
}

// The guard receives a function instead of the texts, because setTemplate() replaces the fields
// with each template. A null field still yields an empty string, so the list keeps one text per
// field.
KvTransferTemplatePrintingCtrl::KvTransferTemplatePrintingCtrl()
    : unsent_(std::make_unique<KvUnsentFormGuard>([this] {
        QStringList texts;
        for (const KvTransferPrintingTextField* field : textFieldsArray_)
          texts << (field ? field->stringValue() : QString());
        return texts;
      })) {
  // The buttons must exist before updateButtonNames() writes their texts.
  layoutMac();
  updateButtonNames();
  BreloraStats::sharedStats().incrementCounterForStatsKey(openStatsKey());
}

KvTransferTemplatePrintingCtrl::~KvTransferTemplatePrintingCtrl() {
  // The print controller is told to forget the window only if it still points to this one; a
  // running job keeps its setting.
  if (printCtrl_ && !printCtrl_->isPrinting() && printCtrl_->modalWindow() == window_)
    printCtrl_->setModalWindow(nullptr);
  // The filter goes first, so that no event of the dying window reaches this half-destroyed
  // controller. After show() the content view is a child of the window and is deleted with it; its
  // pointer then reads null and the check below skips it.
  if (window_) {
    window_->removeEventFilter(this);
    delete window_.data();  // a top-level window without parent: ours
  }
  // Before the window exists the content view has no parent; the print panel gives the
  // accessory back when it closes.
  if (contentView_ && !contentView_->parent()) delete contentView_.data();
  if (printAccessoryView_ && !printAccessoryView_->parent()) delete printAccessoryView_.data();
}

// ---- Building ------------------------------------------------------------------------------

void KvTransferTemplatePrintingCtrl::layoutMac() {
  // The frames here are starting values for the minimum window size. The masks let the form area
  // take up the extra height of a larger window, while the bar and the inspector keep their height
  // and follow its lower edge.
  contentView_ = new KvView(QRectF(0, 0, kWindowWidth, kWindowHeight));  // deleted above
  contentView_->setBackgroundColor(KvColor::kavaroBackgroundColor());
  contentView_->setAutoresizesSubviews(true);

  transferFormBackgroundView_ =
      new KvView(QRectF(0, 0, kWindowWidth, kFormAreaHeight), contentView_);
  transferFormBackgroundView_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  transferFormBackgroundView_->setAutoresizesSubviews(true);
  transferFormContentView_ = new KvView(QRectF(10, 10, kWindowWidth - 20, kFormAreaHeight - 20),
                                        transferFormBackgroundView_);
  transferFormContentView_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  transferFormContentView_->setViewDelegate(nullptr);
  // resizeOfTemplateView() uses the same inset of 8 on each side; the two must be changed
  // together.
  templateTransferFormImageView_ = new KvTransferPrintingImageView(
      transferFormContentView_->bounds().adjusted(8, 8, -8, -8), transferFormContentView_);
  templateTransferFormImageView_->setFlipped(true);
  upperArrowView_ = new KvTransferPrintingArrowView(QRectF(0, 0, 16, 16), transferFormContentView_);
  lowerArrowView_ = new KvTransferPrintingArrowView(QRectF(0, 0, 16, 16), transferFormContentView_);

  templateControlBar_ =
      new KvColorableBar(QRectF(0, kFormAreaHeight, kWindowWidth, kBarHeight), contentView_);
  templateControlBar_->setLineAtTop(true);
  templateControlBar_->setLineAtBottom(true);
  templateControlBar_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewMinYMargin);
  const double inspectorTop = kFormAreaHeight + kBarHeight;
  inspectorView_ =
      new KvView(QRectF(0, inspectorTop, kWindowWidth, kWindowHeight - inspectorTop), contentView_);
  inspectorView_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewMinYMargin);

  // The button starts with an empty frame, which layoutButtonBar() sets from the width of its
  // text. The action is captured by value because the click comes long after this function has
  // returned.
  const auto makeButton = [this](const char* key,
                                 void (KvTransferTemplatePrintingCtrl::*action)()) {
    auto* button = new KvButton(QRectF(), templateControlBar_);  // owned by the view tree
    button->setControlType(0);
    button->setText(text(key));
    button->setActionForTarget(QString(), this,
                               [this, action](const QVariant&) { (this->*action)(); });
    return button;
  };
  templateEditSaveButton_ = makeButton("_TEMPLATE_EDIT_TEMPLATE_COPY",
                                       &KvTransferTemplatePrintingCtrl::templateEditButtonClicked);
  newDescriptionTemplateButton_ = makeButton(
      "_TEMPLATE_EDIT_TEMPLATE_NEW", &KvTransferTemplatePrintingCtrl::newTemplateButtonClicked);
  importExistingKavaro3TemplatesButton_ =
      makeButton("_TEMPLATE_IMPORT_FROM_KAVARO3_TITLE",
                 &KvTransferTemplatePrintingCtrl::importFromKavaro3Clicked);
  cancelTemplateEditingButton_ =
      makeButton("_CANCEL", &KvTransferTemplatePrintingCtrl::cancelTemplateEditingButtonClicked);

  // The fields' layer exists before the template controls load the first template.
  viewToPrint_ = new KvTransferPrintingMaskView(templateTransferFormImageView_->bounds(),
                                                templateTransferFormImageView_);
  editControlsView_ =
      new KvTransferPrintingEditControlsView(inspectorView_->bounds(), this, inspectorView_);
  editControlsView_->setAutoresizingMask(kvp::ViewWidthSizable);
  editControlsView_->hide();
  templateControlsView_ =
      new KvTransferPrintingControlsView(inspectorView_->bounds(), this, inspectorView_);
  templateControlsView_->setAutoresizingMask(kvp::ViewWidthSizable);

  // From here on a resize of the form area fits the form again. The two calls below do the first
  // layout, which no resize event has triggered yet.
  transferFormContentView_->installEventFilter(this);
  layoutButtonBar();
  resizeOfTemplateView();
}

// Places three buttons from the left with gaps of 10 and hangs Cancel on the bar's right edge. A
// button that needs 90.4 points gets 91, so the first one at 10 puts the second at 10 + 91 + 10 =
// 111. The top of 8 and height of 24 centre them in the bar's 40.
void KvTransferTemplatePrintingCtrl::layoutButtonBar() {
  const auto place = [](KvButton* button, double x) {
    const double width = std::ceil(button->neededWidth());
    button->setFrame(QRectF(x, 8, width, 24));
    return x + width + 10;
  };
  double x = place(templateEditSaveButton_, 10);
  x = place(newDescriptionTemplateButton_, x);
  place(importExistingKavaro3TemplatesButton_, x);
  const double cancelWidth = std::ceil(cancelTemplateEditingButton_->neededWidth());
  cancelTemplateEditingButton_->setFrame(
      QRectF(templateControlBar_->bounds().width() - 10 - cancelWidth, 8, cancelWidth, 24));
}

// Names the buttons for the current mode and, outside edit mode, for where the template lies: one
// in the user's folder is edited itself, any other as a copy. The texts differ in width, so the
// bar is laid out again at the end.
void KvTransferTemplatePrintingCtrl::updateButtonNames() {
  if (isEditMode_) {
    templateEditSaveButton_->setText(text("_SAVE"));
    newDescriptionTemplateButton_->setText(text("_TEMPLATE_EDIT_TEMPLATE_DESC"));
    cancelTemplateEditingButton_->setText(text("_CANCEL"));
    cancelTemplateEditingButton_->show();
  } else {
    cancelTemplateEditingButton_->hide();
    // The cleaned path has no trailing slash, and the comparison adds exactly one. Without it a
    // neighbour such as "Templates2" would pass for a folder "Templates".
    const QString userFolder =
        QDir::cleanPath(KvTransferTemplateStore::pathOfCustomTemplatesFolder());
    const QString& path = store_.currentTemplatePath();
    const bool own = !path.isEmpty() && path.startsWith(userFolder + QLatin1Char('/'));
    templateEditSaveButton_->setText(
        text(own ? "_TEMPLATE_EDIT_TEMPLATE" : "_TEMPLATE_EDIT_TEMPLATE_COPY"));
    newDescriptionTemplateButton_->setText(text("_TEMPLATE_EDIT_TEMPLATE_NEW"));
  }
  layoutButtonBar();
}

// ---- Template ------------------------------------------------------------------------------

bool KvTransferTemplatePrintingCtrl::loadTemplateAtPath(const QString& path) {
  // When the load fails, the fields, their texts and the button names stay as they are.
  if (!store_.loadTemplateAtPath(path)) return false;
  templateChanged_ = false;
  // The fields are built before the data is filled in, since setTemplate() throws away the old
  // fields with their texts.
  setTemplate();
  updateDataFromEntry();
  updateButtonNames();
  return true;
}

void KvTransferTemplatePrintingCtrl::createEmptyTemplate() {
  // Leaves templateChanged_ and the button names to the caller; newTemplateButtonClicked() sees to
  // both.
  store_.createEmptyTemplate();
  setTemplate();
}

bool KvTransferTemplatePrintingCtrl::forceSaveActualTemplate(const QString& packagePath) {
  KvErrorPtr error;
  // The mark for unsaved work is cleared only after a successful write, so a failed save still
  // leads to the question on closing.
  if (!store_.forceSaveActualTemplate(packagePath, &error)) {
    showError(error);
    return false;
  }
  templateChanged_ = false;
  return true;
}

// True means the template was written during this call. False does not mean the end of it: after
// NeedsConfirmation the save goes on in alertDidCloseWithResult() once the user agrees.
bool KvTransferTemplatePrintingCtrl::saveActualTemplate(const QString& name) {
  KvErrorPtr error;
  switch (store_.saveActualTemplate(name, &error)) {
    case KvTransferTemplateStore::SaveResult::Saved:
      templateChanged_ = false;
      return true;
    case KvTransferTemplateStore::SaveResult::NeedsConfirmation: {
      const QString package = KvTransferTemplateStore::packagePathForName(name);
      present(overwriteQuestion(name, this, QVariantMap{{QStringLiteral("path"), package}}));
      return false;
    }
    case KvTransferTemplateStore::SaveResult::InvalidName:
      present(std::make_shared<KvAlert>(text("_TEMPLATE_NAME_INVALID"),
                                        text("_TEMPLATE_NAME_INVALID_DESC"), false));
      return false;
    case KvTransferTemplateStore::SaveResult::Failed:
      showError(error);
      return false;
  }
  return false;
}

// Receives the answer to the overwrite question. Result 0 is OK; any other result, or a context
// without a path, changes nothing.
void KvTransferTemplatePrintingCtrl::alertDidCloseWithResult(KvAlert& /*alert*/, int32_t result,
                                                             const QVariant& /*userInput*/,
                                                             const QVariant& contextInfo) {
  const QVariantMap info = contextInfo.toMap();
  const QString package = info.value(QStringLiteral("path")).toString();
  if (result != 0 || package.isEmpty()) return;
  if (!forceSaveActualTemplate(package)) return;
  updateDataFromEntry();
  // This mark is set when the question came up while closing, so the close that was held back goes
  // on now. A failed write has returned above and leaves the window open.
  if (info.value(QStringLiteral("close")).toBool()) finishClosing();
}

// Builds the layer of text fields anew from the store's template. The lists are emptied before the
// old layer is given up, because the fields are its children and go with it. That layer is deleted
// later and not at once, as this can run inside an event that one of its widgets is still
// handling.
void KvTransferTemplatePrintingCtrl::setTemplate() {
  textFieldsArray_.clear();
  fieldElements_.clear();
  if (viewToPrint_) {
    viewToPrint_->hide();
    viewToPrint_->deleteLater();
  }
  viewToPrint_ = new KvTransferPrintingMaskView(templateTransferFormImageView_->bounds(),
                                                templateTransferFormImageView_);
  if (isEditMode_) viewToPrint_->hide();
  // The scale comes from the height of the image view, so the view must have its new frame before
  // screenScale() is asked. The field lists are still empty at this point, and no old field is
  // moved.
  resizeOfTemplateView();
  const auto& dict = *store_.templateDict();
  const double scale = screenScale();
  const QFont font = fieldFont(11 * scale);
  KvTransferPrintingTextField* previous = nullptr;
  for (const KvTransferTemplateElementRef& element : dict.textElements) {
    // Elements without a full frame are skipped in both lists. Equal positions in the two
    // therefore match, but need not match a position in dict.textElements.
    if (!element || !KvTransferTemplateDictionary::hasFrame(*element)) continue;
    auto* field = new KvTransferPrintingTextField(screenRectForElement(*element), viewToPrint_);
    field->setFont(font);
    // A negative count is raised to 0 before the conversion to quint64, which would turn -1 into
    // 18446744073709551615. Without the key the field keeps its own limit.
    if (element->contains(K::kMaxChars))
      field->setMaxChars(quint64(std::max<qint64>(0, element->value(K::kMaxChars).toLongLong())));
    field->setUseBoxes(element->value(K::kUseBoxes).toBool());
    if (field->useBoxes() && element->contains(K::kNumBoxes))
      field->setMaxBoxes(quint64(std::max<qint64>(0, element->value(K::kNumBoxes).toLongLong())));
    if (element->contains(K::kAlignment)) {
      const QString alignment = element->value(K::kAlignment).toString();
      // Any text but "center" and "right" gives 0, "left" among them.
      field->setTextAlignment(alignment == K::kAlignmentCenter  ? 2
                              : alignment == K::kAlignmentRight ? 1
                                                                : 0);
    }
    // A missing type or transaction index reads as 0, the result of toLongLong() on an invalid
    // value.
    field->setTextFieldType(element->value(K::kType).toLongLong());
    field->setTransactionIndex(element->value(K::kRelevantTransactionIndex).toLongLong());
    const QString prefix = element->value(K::kPrefix).toString();
    if (!prefix.isEmpty()) field->setPrefixString(prefix);
    const QString suffix = element->value(K::kSuffix).toString();
    if (!suffix.isEmpty()) field->setSuffixString(suffix);
    field->show();
    // Both chains follow the order of the element list, not the position on the form, so
    // reordering the list changes how Tab moves.
    if (previous) {
      previous->setNextKeyView(field);
      QWidget::setTabOrder(previous, field);
    }
    previous = field;
    textFieldsArray_.append(field);
    fieldElements_.append(element);
  }
  // Closes the ring, so that the key view after the last field is the first. A single field is not
  // linked to itself.
  if (textFieldsArray_.size() >= 2)
    textFieldsArray_.last()->setNextKeyView(textFieldsArray_.first());
  if (!isEditMode_) viewToPrint_->show();
  templateTransferFormImageView_->setImage(store_.picture());
  templateTransferFormImageView_->update();
}

// View units per unit of the form rectangle. The height is enough, because resizeOfTemplateView()
// keeps the form's ratio and the width would give the same: a view 411 high for a form 300 high
// gives 1.37. The negated comparison also catches NaN, and 1 stands in when there is nothing to
// divide by.
double KvTransferTemplatePrintingCtrl::screenScale() const {
  const QRectF form = store_.getTemplateRect();
  if (!(form.height() > 0) || !templateTransferFormImageView_) return 1.0;
  return templateTransferFormImageView_->bounds().height() / form.height();
}

// Goes from the template unit to points, then to view units, and flips last, because the flip is
// measured against the layer's bounds, which are in view units already. An element without a full
// frame gives an empty rectangle.
QRectF KvTransferTemplatePrintingCtrl::screenRectForElement(const QVariantMap& element) const {
  if (!viewToPrint_) return QRectF();
  const auto& dict = *store_.templateDict();
  const std::optional<QRectF> points = KvTransferTemplateStore::elementRectInPoints(
      element, KvTransferTemplateStore::elementsInCm(dict));
  if (!points) return QRectF();
  const double scale = screenScale();
  const QRectF scaled(points->x() * scale, points->y() * scale, points->width() * scale,
                      points->height() * scale);
  return KvTransferTemplateStore::flipRectInRect(scaled, viewToPrint_->bounds());
}

// Fits the form into the area without distortion and centres it. In an area of 600 by 400, whose
// ratio is 1.5, a form of 300 by 300 becomes 400 by 400 with 100 free on each side, and one of 400
// by 200 becomes 600 by 300 with 50 above and below. A form without a usable size fills the area.
void KvTransferTemplatePrintingCtrl::resizeOfTemplateView() {
  if (!transferFormContentView_ || !templateTransferFormImageView_) return;
  const QRectF area = transferFormContentView_->bounds().adjusted(8, 8, -8, -8);
  const QRectF form = store_.getTemplateRect();
  QSizeF fitted = area.size();
  if (form.width() > 0 && form.height() > 0 && area.height() > 0) {
    const double ratio = form.width() / form.height();
    if (ratio < area.width() / area.height())
      fitted = QSizeF(ratio * area.height(), area.height());
    else
      fitted = QSizeF(area.width(), area.width() / ratio);
  }
  const QRectF placed(area.x() + (area.width() - fitted.width()) / 2,
                      area.y() + (area.height() - fitted.height()) / 2, fitted.width(),
                      fitted.height());
  templateTransferFormImageView_->setFrame(placed);
  const QRectF inner = templateTransferFormImageView_->bounds();
  if (editInfoView_) editInfoView_->setFrame(inner);
  if (viewToPrint_) {
    // Compared before the new frame is set, or the two sizes would agree each time. When the form
    // just moves, its fields move along as children of the layer; a new size changes the scale,
    // and with it each frame and font.
    const bool resized = viewToPrint_->frame().size() != inner.size();
    viewToPrint_->setFrame(inner);
    if (resized) {
      const double scale = screenScale();
      for (qsizetype i = 0; i < textFieldsArray_.size(); ++i) {
        textFieldsArray_[i]->setFrame(screenRectForElement(*fieldElements_[i]));
        textFieldsArray_[i]->setFont(fieldFont(11 * scale));
      }
    }
  }
  placeArrows(placed);
  // The place of Cancel depends on the width of the bar.
  if (templateControlBar_) layoutButtonBar();
}

// Puts the two markers beside the form when the printer is on the right, and above it otherwise.
// For a form with right edge 700, top 20 and bottom 400 they start at (703, 36) and (703, 352),
// the second from 400 - 16 - 32.
void KvTransferTemplatePrintingCtrl::placeArrows(const QRectF& form) {
  if (!upperArrowView_ || !lowerArrowView_) return;
  const bool right = printerRight(*store_.templateDict());
  const QRectF area = transferFormContentView_->bounds();
  const double size = 32;
  QRectF upper, lower;
  if (right) {
    upper = QRectF(form.right() + 3, form.top() + 16, size, size);
    lower = QRectF(form.right() + 3, form.bottom() - 16 - size, size, size);
  } else {
    upper = QRectF(form.left() + 16, form.top() - 3 - size, size, size);
    lower = QRectF(form.right() - 16 - size, form.top() - 3 - size, size, size);
  }
  // A marker never comes closer than 2 points to the form area's border.
  for (QRectF* marker : {&upper, &lower}) {
    if (marker->right() > area.right() - 2) marker->setRight(area.right() - 2);
    // With the form's top at 8, a marker above it would start at 8 - 3 - 32 = -27 and is moved to
    // 2 below the area's top.
    if (marker->top() < area.top() + 2) marker->moveTop(area.top() + 2);
  }
  upperArrowView_->setFrame(upper);
  lowerArrowView_->setFrame(lower);
  upperArrowView_->setArrowRight(right);
  lowerArrowView_->setArrowRight(right);
  // A marker moved inwards can overlap the form, so both are lifted above their sibling, the image
  // view.
  upperArrowView_->raise();
  lowerArrowView_->raise();
  upperArrowView_->update();
  lowerArrowView_->update();
}

void KvTransferTemplatePrintingCtrl::resizeTemplateAndDraw() {
  resizeOfTemplateView();
  if (transferFormBackgroundView_) transferFormBackgroundView_->update();
}

bool KvTransferTemplatePrintingCtrl::eventFilter(QObject* watched, QEvent* event) {
  // The form is fitted again, but the event goes on to the view as usual.
  if (watched == transferFormContentView_ && event->type() == QEvent::Resize) {
    resizeOfTemplateView();
  } else if (watched == window_ && event->type() == QEvent::Close) {
    // The window does not close by itself: the event is refused and swallowed, and finishClosing()
    // hides the window once all questions are answered. Letting the event through would close it
    // before the user could save.
    event->ignore();
    windowShouldClose();
    return true;
  } else if (watched == window_ && event->type() == QEvent::Resize && contentView_) {
    // The content view follows the window by hand; its subviews then follow by their masks, which
    // in turn leads to the resize handled above.
    contentView_->setFrame(QRectF(QPointF(0, 0), window_->size()));
  }
  return QObject::eventFilter(watched, event);
}

// ---- Transactions --------------------------------------------------------------------------

void KvTransferTemplatePrintingCtrl::setDataEntry(KvCDBasisEntry* entry) {
  // No entry means an empty list, not a list with a null in it.
  setDataEntries(entry ? QList<KvCDBasisEntry*>{entry} : QList<KvCDBasisEntry*>());
}

// ---- Modes ---------------------------------------------------------------------------------

void KvTransferTemplatePrintingCtrl::templateEditButtonClicked() {
  // The same button saves in edit mode and enters that mode otherwise. Saving needs a name,
  // because the path of the package is made from it.
  if (isEditMode_) {
    const QString name = store_.templateDict()->stringValue(K::kName);
    if (name.isEmpty()) {
      present(std::make_shared<KvAlert>(text("_TEMPLATE_NO_NAME_WARNING"),
                                        text("_TEMPLATE_NO_NAME_DESC"), false));
      return;
    }
    if (saveActualTemplate(name)) updateDataFromEntry();
    return;
  }
  // Kept so that Cancel can go back to the template that was open before editing.
  oldCurrentTemplatePath_ = store_.currentTemplatePath();
  templateControlsView_->hide();
  editControlsView_->setFrame(inspectorView_->bounds());
  editControlsView_->show();
  editControlsView_->updateGuiWithTemplateDictionary(store_.templateDict());
  if (viewToPrint_) viewToPrint_->hide();
  delete editInfoView_;  // a child of the image view from an earlier edit mode
  // The edit view gets the store's shared dictionary, so what is changed in it is what will be
  // saved.
  editInfoView_ = new KvTransferPrintingEditView(store_.getTemplateRect(), store_.templateDict(),
                                                 this, templateTransferFormImageView_);
  editInfoView_->setFrame(templateTransferFormImageView_->bounds());
  editInfoView_->show();
  const auto& elements = store_.templateDict()->textElements;
  selectElement(elements.isEmpty() ? KvTransferTemplateElementRef() : elements.first());
  // Set after the controls are filled: the setting, selection and position callbacks return at
  // once outside edit mode, so a callback raised by the filling cannot alter the template.
  isEditMode_ = true;
  templateChanged_ = false;
  updateButtonNames();
}

void KvTransferTemplatePrintingCtrl::newTemplateButtonClicked() {
  // Outside edit mode the button starts a new template; in edit mode it opens the sheet for name,
  // bank and country. The mark for unsaved work is set after templateEditButtonClicked(), which
  // clears it.
  if (!isEditMode_) {
    createEmptyTemplate();
    templateEditButtonClicked();
    templateChanged_ = true;  // a new template exists only in memory
    return;
  }
  if (descriptionView_) descriptionView_->deleteLater();
  KvTransferPrintingTemplateDescriptionView::Info info;
  const auto& dict = *store_.templateDict();
  info.name = dict.stringValue(K::kName);
  const QString country = dict.stringValue(K::kCountry);
  if (!country.isEmpty()) info.country = KvCCountryManager::sharedCountryForIsoCode(country);
  info.bankName = dict.stringValue(K::kBankName);
  auto* sheet = new QDialog(window_);  // deleted when it ends (below) or with the window
  sheet->setWindowModality(Qt::WindowModal);
  descriptionView_ = new KvTransferPrintingTemplateDescriptionView(this, info, sheet);
  sheet->resize(descriptionView_->size());
  descriptionView_->setHoldingWindow(sheet);
  connect(sheet, &QDialog::finished, sheet, [sheet] { sheet->deleteLater(); });
  // Returns at once, unlike exec(); the answer arrives later through
  // templateDidChangeDescription().
  sheet->open();
}

void KvTransferTemplatePrintingCtrl::cancelTemplateEditingButtonClicked() {
  if (!isEditMode_) return;
  // The mode is left before anything is loaded, because setTemplate() and updateButtonNames() ask
  // for it. Done later, the new fields would stay hidden and the buttons would keep their edit
  // names.
  isEditMode_ = false;
  templateChanged_ = false;
  const QString old = oldCurrentTemplatePath_;
  // An empty path becomes no path, which leaves the choice of a template to the controls.
  templateControlsView_->openTemplateWithPath(old.isEmpty() ? std::nullopt
                                                            : std::optional<QString>(old));
  openEntryMode();
  resizeTemplateAndDraw();
}

// Swaps the inspector and the form back to filling in. The caller must have cleared isEditMode_
// already. updateDataFromEntry() runs last, since setTemplate() has just replaced the fields it
// fills.
void KvTransferTemplatePrintingCtrl::openEntryMode() {
  editControlsView_->hide();
  templateControlsView_->setFrame(inspectorView_->bounds());
  templateControlsView_->show();
  if (editInfoView_) {
    editInfoView_->hide();
    editInfoView_->deleteLater();
    // Cleared right away, as the view itself is deleted later; selectedElement() then asks the
    // edit controls instead.
    editInfoView_ = nullptr;
  }
  setTemplate();
  templateControlsView_->updateSelectedMenus();
  updateButtonNames();
  updateDataFromEntry();
}

void KvTransferTemplatePrintingCtrl::importFromKavaro3Clicked() {
  // A chooser that has been set takes the place of the panel and is given the start folder.
  const QStringList picked = importChooser_
                                 ? importChooser_(KvTransferTemplateStore::importPanelStartFolder())
                                 : KvTransferTemplateImportPanel::choosePackages(window_);
  if (picked.isEmpty()) return;
  KvErrorPtr error;
  const QStringList copies = KvTransferTemplateStore::importTemplatePackages(picked, &error);
  // An error does not rule out copies: those that were made are still opened below, starting with
  // the first.
  if (error) showError(error);
  if (!copies.isEmpty()) {
    templateControlsView_->openTemplateWithPath(copies.first());
    templateControlsView_->updateSelectedMenus();
  }
}

// ---- Callbacks of the views ----------------------------------------------------------------

void KvTransferTemplatePrintingCtrl::transferTemplateDidChangeToTemplateAtPath(
    const QString& path) {
  loadTemplateAtPath(path);
}

void KvTransferTemplatePrintingCtrl::transferTemplateShouldShowInPrintDialogueWithSender(
    QObject* sender) {
  print(sender);
}

void KvTransferTemplatePrintingCtrl::templateDidChangeDescription(
    const std::optional<QVariantMap>& description) {
  // Without a description nothing is changed, neither the values nor the sheet.
  if (!description) return;
  auto& values = store_.templateDict()->values;
  values.insert(K::kName, description->value(K::kName).toString());
  values.insert(K::kBankName, description->value(K::kBankName).toString());
  // Name and bank are overwritten even with empty texts, while the country stays as it was when
  // the description has none.
  if (description->contains(K::kCountry))
    values.insert(K::kCountry, description->value(K::kCountry));
  if (descriptionView_) descriptionView_->deleteLater();
  descriptionView_ = nullptr;
  templateChanged_ = true;
}

// While the edit view exists its selection counts; the edit controls are asked only without it.
KvTransferTemplateElementRef KvTransferTemplatePrintingCtrl::selectedElement() const {
  if (editInfoView_) return editInfoView_->selectedTextFieldElement();
  return editControlsView_ ? editControlsView_->selectedTextFieldElement()
                           : KvTransferTemplateElementRef();
}

// Sets the selection on both sides, so that the controls show the element the edit view marks.
// Null clears it, as after the last element is removed.
void KvTransferTemplatePrintingCtrl::selectElement(const KvTransferTemplateElementRef& element) {
  editControlsView_->setSelectedTextFieldElementTo(element);
  if (editInfoView_) {
    editInfoView_->setSelectedTextFieldElement(element);
    editInfoView_->update();
  }
}

void KvTransferTemplatePrintingCtrl::guiElementWasSelectedInEditView(
    const KvTransferTemplateElementRef& element) {
  // Only the controls are told, as the edit view made the selection itself. A null selection
  // leaves them on their last element.
  if (isEditMode_ && element) editControlsView_->setSelectedTextFieldElementTo(element);
}

void KvTransferTemplatePrintingCtrl::selectedGuiElementChangedPositionTo(const QPointF& point) {
  if (!isEditMode_) return;
  editControlsView_->changePositionOfSelectedElementTo(point);
  templateChanged_ = true;
  if (editInfoView_) editInfoView_->update();
}

void KvTransferTemplatePrintingCtrl::selectNextTextElement() {
  const KvTransferTemplateElementRef selected = selectedElement();
  const auto& elements = store_.templateDict()->textElements;
  if (!store_.templateDict()->hasTextElements || !selected) return;
  // Compares the shared pointers, so this very element is found even if another has the same
  // values.
  const qsizetype index = elements.indexOf(selected);
  if (index < 0) return;
  // Wraps around: with three elements, index 2 leads to 3 % 3 = 0.
  selectElement(elements[(index + 1) % elements.size()]);
}

void KvTransferTemplatePrintingCtrl::selectPrevTextElement() {
  const KvTransferTemplateElementRef selected = selectedElement();
  const auto& elements = store_.templateDict()->textElements;
  if (!store_.templateDict()->hasTextElements || !selected) return;
  const auto found = std::find_if(elements.begin(), elements.end(),
                                  [&](const auto& e) { return e && *e == *selected; });
  if (found == elements.end()) return;
  const qsizetype index = found - elements.begin();
  // The size is added first because -1 % 3 is -1 in C++. With three elements, index 0 gives (0 + 3
  // - 1) % 3 = 2.
  selectElement(elements[(index + elements.size() - 1) % elements.size()]);
}

// Takes the changes made in the edit controls. Picture, adding and removing have branches of their
// own; other codes are looked up in kSettings, stored under their key and followed by the redraw
// their row asks for. A removal or element setting without a selection is ignored, and so is an
// unknown code, in both cases without marking the template as changed.
void KvTransferTemplatePrintingCtrl::transferTemplateDidChangeSettingsForTypeWithObject(
    qint32 type, const QVariant& value) {
  if (!isEditMode_) return;
  auto& dict = *store_.templateDict();
  const KvTransferTemplateElementRef selected = selectedElement();
  if (type == Code::TemplateImage) {
    store_.setPicture(value.value<QImage>());
    templateTransferFormImageView_->setImage(store_.picture());
    templateTransferFormImageView_->update();
    templateChanged_ = true;
    return;
  }
  if (type == Code::AddElement) {
    auto element = std::make_shared<QVariantMap>(value.toMap());
    dict.textElements.append(element);
    // Without the flag propertyList() would leave out the list, and a first element would not be
    // saved.
    dict.hasTextElements = true;
    selectElement(element);
    templateChanged_ = true;
    return;
  }
  if (type == Code::RemoveElement) {
    if (!selected) return;
    auto& elements = dict.textElements;
    const auto found = std::find_if(elements.begin(), elements.end(),
                                    [&](const auto& e) { return e && *e == *selected; });
    if (found == elements.end()) return;
    const qsizetype index = found - elements.begin();
    elements.removeAt(index);
    // After the removal the same index holds the follower. Of three elements, removing index 1
    // selects the former third, removing index 2 goes back to the first, and removing the last one
    // left selects none.
    KvTransferTemplateElementRef next;
    if (!elements.isEmpty()) next = index < elements.size() ? elements[index] : elements.first();
    selectElement(next);
    templateChanged_ = true;
    return;
  }
  const auto setting = std::find_if(std::begin(kSettings), std::end(kSettings),
                                    [type](const Setting& s) { return s.code == type; });
  if (setting == std::end(kSettings)) return;
  if (setting->target == Target::Element) {
    if (!selected) return;
    // Written into the shared map, so the template's list and the edit view see the value without
    // being told.
    selected->insert(*setting->key, value);
  } else {
    dict.values.insert(*setting->key, value);
  }
  templateChanged_ = true;
  // Template values can change the form's size or side and need a new layout; element values need
  // at most a redraw of the edit view.
  switch (setting->followUp) {
    case FollowUp::Measurement:
      if (editInfoView_) editInfoView_->updateMeasurementOption();
      resizeTemplateAndDraw();
      break;
    case FollowUp::Relayout:
    case FollowUp::PrinterSide:
      resizeTemplateAndDraw();
      break;
    case FollowUp::RedrawEditor:
      if (editInfoView_) editInfoView_->update();
      break;
    case FollowUp::None:
      break;
  }
}

// ---- Window --------------------------------------------------------------------------------

QPointer<KvTransferTemplatePrintingCtrl> KvTransferTemplatePrintingCtrl::showWithEntry(
    KvCDBasisEntry* entry) {
  // Owns itself: close() deletes it once its window has closed.
  QPointer<KvTransferTemplatePrintingCtrl> ctrl(new KvTransferTemplatePrintingCtrl());
  // The entry is set before show(), which takes the texts present at that moment as the untouched
  // state.
  ctrl->setDataEntry(entry);
  ctrl->show();
  return ctrl;
}

void KvTransferTemplatePrintingCtrl::show() {
  // A window is made once, and a closed controller does not open another.
  if (window_ || closed_) return;
  auto* window = new KvOsxStandardWindow();  // deleted on close (below) or with the controller
  window_ = static_cast<QWidget*>(window);
  window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
  window->setWindowModality(Qt::ApplicationModal);
  window->setMinimumSize(int(kWindowWidth), int(kWindowHeight));
  window->resize(int(kWindowWidth), int(kWindowHeight));
  window->setWindowTitle(text("_TRANSFER_PRINTING_WINDOW_TITLE"));
  contentView_->setParent(window);
  contentView_->setFrame(QRectF(0, 0, kWindowWidth, kWindowHeight));
  // setParent() hides a widget, so the content view has to be shown explicitly.
  contentView_->show();
  window->installEventFilter(this);
  // Over the window it was opened from, not where the window manager puts a window of its own.
  KvWorkWindow::placeOver(window, KvWorkWindow::ownerFor(nullptr));
  // What the entry filled in is nothing the user typed.
  unsent_->markAtRest();
  window->show();
  if (!textFieldsArray_.isEmpty()) textFieldsArray_.first()->setFocus(Qt::OtherFocusReason);
}

// All messages of this window pass through here. A presenter that has been set receives the alert
// in place of the window.
void KvTransferTemplatePrintingCtrl::present(const std::shared_ptr<KvAlert>& alert) {
  openAlert_ = alert;
  if (alertPresenter_) {
    alertPresenter_(alert);
    return;
  }
  alert->showForWindow(window_);
}

void KvTransferTemplatePrintingCtrl::showError(const KvErrorPtr& error) {
  // A failure that came without an error object is passed over silently.
  if (!error) return;
  qWarning().noquote() << QStringLiteral("transfer form: ") + error->description();
  present(std::make_shared<KvAlert>(error));
}

// False means that the window stays for now; the answer to a question may still close it later.
// Unsaved template changes are asked about first. Texts typed into the fields matter outside edit
// mode only, because in it the fields are hidden.
bool KvTransferTemplatePrintingCtrl::windowShouldClose() {
  if (closed_) return true;
  if (hasUnsavedTemplateChanges()) {
    askToSaveBeforeClosing();
    return false;
  }
  if (!isEditMode_ && !unsent_->allowsClose(window_, [this] { discardChangesAndClose(); }))
    return false;
  finishClosing();
  return true;
}

void KvTransferTemplatePrintingCtrl::askToSaveBeforeClosing() {
  const QString name = store_.templateDict()->stringValue(K::kName);
  auto alert = std::make_shared<KvAlert>(format("_TEMPLATE_UNSAVED_CHANGES", name),
                                         text("_TEMPLATE_UNSAVED_CHANGES_DESC"), true);
  // The alert keeps the button and its action. A strong pointer in that action would make the
  // alert hold itself and live on for good.
  const std::weak_ptr<KvAlert> weak = alert;
  alert->addButton(
      alert->createButton(
          text("_TEMPLATE_DISCARD_CHANGES"), QString(), this,
          [weak, self = QPointer<KvTransferTemplatePrintingCtrl>(this)](QObject*, const QVariant&) {
            if (const auto shown = weak.lock()) shown->close();
            // Closing the alert can run other code, so the controller is checked again before it
            // is used.
            if (self) self->discardChangesAndClose();
          },
          0),
      KvErrorButtonDefinition::Destructive);
  alert->setResultHandler([this](int result) {
    if (result != 0) return;  // cancel: the window stays
    // Read again at the time of the answer and not taken from the question above.
    const QString current = store_.templateDict()->stringValue(K::kName);
    if (current.isEmpty()) {
      present(std::make_shared<KvAlert>(text("_TEMPLATE_NO_NAME_WARNING"),
                                        text("_TEMPLATE_NO_NAME_DESC"), false));
      return;
    }
    KvErrorPtr error;
    // A finished save closes the window at once. For an existing file the "close" mark is sent
    // along, so that alertDidCloseWithResult() can close after overwriting. The other results show
    // a message and leave the window open with its changes.
    switch (store_.saveActualTemplate(current, &error)) {
      case KvTransferTemplateStore::SaveResult::Saved:
        templateChanged_ = false;
        finishClosing();
        return;
      case KvTransferTemplateStore::SaveResult::NeedsConfirmation:
        present(overwriteQuestion(
            current, this,
            QVariantMap{
                {QStringLiteral("path"), KvTransferTemplateStore::packagePathForName(current)},
                {QStringLiteral("close"), true}}));
        return;
      case KvTransferTemplateStore::SaveResult::InvalidName:
        present(std::make_shared<KvAlert>(text("_TEMPLATE_NAME_INVALID"),
                                          text("_TEMPLATE_NAME_INVALID_DESC"), false));
        return;
      case KvTransferTemplateStore::SaveResult::Failed:
        showError(error);
        return;
    }
  });
  present(alert);
}

void KvTransferTemplatePrintingCtrl::discardChangesAndClose() {
  templateChanged_ = false;
  finishClosing();
}

// Holds the controller back only while the job being printed is its own; a job for another
// printing object does not count.
bool KvTransferTemplatePrintingCtrl::canDeleteNow() const {
  if (printCtrl_ && printCtrl_->isPrinting() && printingObject_ &&
      printCtrl_->printingObj() == printingObject_)
    return false;
  return true;
}

void KvTransferTemplatePrintingCtrl::finishClosing() {
  // Several answers can lead here, and the second must not start the close again.
  if (closed_) return;
  closed_ = true;
  if (window_) {
    // Removed before hiding, so that no further event of the window starts another round of
    // questions.
    window_->removeEventFilter(this);
    window_->hide();
  }
  if (printCtrl_ && !printCtrl_->isPrinting()) printCtrl_->setModalWindow(nullptr);
  close();
}

void KvTransferTemplatePrintingCtrl::close() {
  closing_ = true;
  // A running print job still draws through this controller: it goes when the job has ended.
  if (!canDeleteNow()) return;
  // Deferred because this can run inside the controller's own event filter or an alert's handler,
  // which return into this object afterwards.
  deleteLater();
}
