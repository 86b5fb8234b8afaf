#pragma once

#include <QtCore/QPointF>
#include <QtCore/QSizeF>

#include <memory>

#include "CommandResponder.h"
#include "KvTransferTemplateDictionary.h"
#include "KvView.h"

class KvCNumberFormatter;
class KvTransferPrintingTemplateEditingProtocol;
class QMimeData;

// The surface on which a transfer-form template is edited: every text element as a red box, the
// selected one in green with two dimension arrows giving its distance from the form's left and
// bottom edges. A click selects, a drag moves (reported to the controller, never clamped), and
// the edit menu's copy and paste go through the clipboard. Not flipped: the origin is the form's
// lower-left corner and y grows upwards; lengths are points, 72 to the inch. Main thread only.
// The template and the controller are not owned; the selected element is kept alive.
class KvTransferPrintingEditView : public KvView, public kvp::CommandResponder {
 public:
  // `frame` is the template rectangle in points; the view scales it onto whatever size its
  // widget is given later.
  KvTransferPrintingEditView(const QRectF& frame,
                             const std::shared_ptr<KvTransferTemplateDictionary>& templateDict,
                             KvTransferPrintingTemplateEditingProtocol* controller,
                             QWidget* parent = nullptr);
  ~KvTransferPrintingEditView() override;

  static const QString& pasteboardType();  // "application/x-kavaro-transfer-element"
  static const QString& copyCommand();     // "copy:"
  static const QString& pasteCommand();    // "paste:"

  bool isFlipped() const override { return false; }

  // Reads "unit" again: centimetres when it is exactly "cm", inches otherwise.
  void updateMeasurementOption();
  bool isCmValues() const { return isCmValues_; }

  const KvTransferTemplateElementRef& selectedTextFieldElement() const { return selected_; }
  void setSelectedTextFieldElement(const KvTransferTemplateElementRef& element);

  // The template rectangle in points the drawing and mouse work in.
  const QRectF& templateBounds() const { return templateBounds_; }

  // Hit test at a point in canvas coordinates (points, y up): the selected element wins, then
  // the first in the array; a hit starts a drag. A miss changes nothing.
  void selectElementAt(const QPointF& point);
  // Reports the dragged element's new lower-left corner (template unit) to the controller.
  void dragElementTo(const QPointF& point);
  bool isDragging() const { return isDragging_; }

  void copy();
  void paste();
  // Whether the clipboard offers an element.
  static bool pasteboardHasElement();

  bool respondsToCommand(const QString& command) const override;
  bool validateCommand(const QString& command) const override;
  void performCommand(const QString& command, QObject* sender) override;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;
  void drawElementBox(QPainter& painter, const QVariantMap& element, bool selected) const;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPointF canvasPointOf(const QPointF& widgetPoint) const;
  std::optional<QRectF> rectInPoints(const QVariantMap& element) const;
  void drawDimensions(QPainter& painter, const QVariantMap& element) const;
  void drawLabel(QPainter& painter, const QRectF& rect, const QString& text) const;

  std::weak_ptr<KvTransferTemplateDictionary> templateDict_;
  bool isCmValues_ = false;
  KvTransferTemplateElementRef selected_;
  std::unique_ptr<KvCNumberFormatter> stdNumberFormatter_;
  bool isDragging_ = false;
  QSizeF dragDifference_;
  KvTransferPrintingTemplateEditingProtocol* controller_;
  QRectF templateBounds_;
};
