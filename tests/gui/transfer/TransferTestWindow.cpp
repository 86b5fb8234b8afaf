/*
 * Stands between a real template store, the canvas and the edit controls: changes the views report
 * are written into the store's dictionary here, and the canvas is then asked to repaint. The
 * current selection is kept by the edit controls, and both element edits and stepping through the
 * elements start from it. The canvas is made in startEditing, so methods that can run earlier test
 * it for null.
 */
#include "TransferTestWindow.h"

#include "KvTransferPrintingControlsView.h"

namespace K = KvTransferTemplateKeys;

namespace transfertest {

TransferTestWindow::TransferTestWindow() {
  resize(760, 520);
  controls_ = new KvTransferPrintingControlsView(QRectF(0, 0, 760, 130), this, this);
  editControls_ = new KvTransferPrintingEditControlsView(QRectF(0, 130, 760, 120), this, this);
}

TransferTestWindow::~TransferTestWindow() = default;

void TransferTestWindow::startEditing() {
  delete canvas_;  // one canvas per stretch of edit mode
  editControls_->updateGuiWithTemplateDictionary(store_.templateDict());
  canvas_ =
      new KvTransferPrintingEditView(store_.getTemplateRect(), store_.templateDict(), this, this);
  // Places the canvas right below the two control strips: 130 + 120 = 250 pixels.
  canvas_->setFrameOrigin(QPointF(0, 250));
  canvas_->show();
  const auto& elements = store_.templateDict()->textElements;
  // constFirst needs a non-empty list, so a template without elements clears the selection
  // instead.
  select(elements.isEmpty() ? nullptr : elements.constFirst());
}

// Tells both views, so that canvas and edit controls agree on the element; null clears the
// selection in both.
void TransferTestWindow::select(const KvTransferTemplateElementRef& element) {
  if (canvas_) canvas_->setSelectedTextFieldElement(element);
  editControls_->setSelectedTextFieldElementTo(element);
}

void TransferTestWindow::transferTemplateDidChangeToTemplateAtPath(const QString& path) {
  announced_.push_back(path);
  store_.loadTemplateAtPath(path);
}

// The canvas reported this selection itself, so the edit controls are the one view left to tell.
void TransferTestWindow::guiElementWasSelectedInEditView(
    const KvTransferTemplateElementRef& element) {
  editControls_->setSelectedTextFieldElementTo(element);
}

void TransferTestWindow::selectedGuiElementChangedPositionTo(const QPointF& point) {
  editControls_->changePositionOfSelectedElementTo(point);
  if (canvas_) canvas_->update();
}

void TransferTestWindow::transferTemplateDidChangeSettingsForTypeWithObject(qint32 type,
                                                                            const QVariant& value) {
  KvTransferTemplateDictionary& dict = *store_.templateDict();
  const KvTransferTemplateElementRef selected = editControls_->selectedTextFieldElement();
  using C = KvTransferPrintingEditControlsView;
  static const QHash<qint32, QString> elementKeys{
      {C::ElementX, K::kX},
      {C::ElementY, K::kY},
      {C::ElementWidth, K::kWidth},
      {C::ElementHeight, K::kHeight},
      {C::ElementMaxChars, K::kMaxChars},
      {C::ElementUseBoxes, K::kUseBoxes},
      {C::ElementNumBoxes, K::kNumBoxes},
      {C::ElementPrefix, K::kPrefix},
      {C::ElementSuffix, K::kSuffix},
      {C::ElementAlignment, K::kAlignment},
      {C::ElementTransaction, K::kRelevantTransactionIndex},
      {C::ElementType, K::kType}};
  switch (type) {
    case C::DocumentHeight:
      dict.values.insert(K::kDocumentHeight, value);
      break;
    case C::DocumentWidth:
      dict.values.insert(K::kDocumentWidth, value);
      break;
    case C::Measurement:
      dict.values.insert(K::kUnit, value);
      // A new unit needs this call as well as the repaint that follows every change.
      if (canvas_) canvas_->updateMeasurementOption();
      break;
    case C::PrinterRight:
      dict.values.insert(K::kPrinterRight, value);
      break;
    case C::TemplateImage:
      store_.setPicture(value.value<QImage>());
      break;
    case C::AddElement: {
      // The list and the selection share one map through the pointer, so later edits of the
      // selected element change the template directly.
      auto element = std::make_shared<QVariantMap>(value.toMap());
      dict.textElements.append(element);
      select(element);
      break;
    }
    case C::RemoveElement:
      // Compares pointers, not contents: another element with equal values stays in the list.
      dict.textElements.removeAll(selected);
      select(nullptr);
      break;
    default:
      if (selected && elementKeys.contains(type)) {
        // Lengths are kept as single-precision numbers, as the editor writes them.
        const bool length = type >= C::ElementX && type <= C::ElementHeight;
        // The codes from ElementX to ElementHeight must be lengths, since whatever lies between
        // them becomes a float here.
        selected->insert(elementKeys.value(type), length ? QVariant(value.toFloat()) : value);
      }
  }
  if (canvas_) canvas_->update();
}

void TransferTestWindow::selectNextTextElement() {
  const auto& elements = store_.templateDict()->textElements;
  if (elements.isEmpty()) return;
  const qsizetype index = elements.indexOf(editControls_->selectedTextFieldElement());
  // Wraps at the end: with three elements, index 2 gives 3 % 3 = 0. Without a selection indexOf
  // returns -1, which gives the first element.
  select(elements[(index + 1) % elements.size()]);
}

void TransferTestWindow::selectPrevTextElement() {
  const auto& elements = store_.templateDict()->textElements;
  if (elements.isEmpty()) return;
  const qsizetype index = elements.indexOf(editControls_->selectedTextFieldElement());
  // Index 2 gives 1, while 0 and -1 (nothing selected) both give the last element.
  select(elements[(index <= 0 ? elements.size() : index) - 1]);
}

void TransferTestWindow::templateDidChangeDescription(
    const std::optional<QVariantMap>& description) {
  // No description leaves the template as it is; otherwise its entries are merged in, and keys it
  // doesn't name keep their values.
  if (!description) return;
  for (auto it = description->begin(); it != description->end(); ++it)
    store_.templateDict()->values.insert(it.key(), it.value());
}

}  // namespace transfertest
