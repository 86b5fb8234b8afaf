#pragma once

#include <QtCore/QPointF>
#include <QtCore/QVariant>

#include "KvTransferTemplateDictionary.h"

// What the template editor canvas and the field edit controls tell the transfer-printing
// window, which owns the template and applies every change.
class KvTransferPrintingTemplateEditingProtocol {
 public:
  virtual ~KvTransferPrintingTemplateEditingProtocol() = default;
  // The user selected this element on the canvas, or it was pasted.
  virtual void guiElementWasSelectedInEditView(const KvTransferTemplateElementRef& element) = 0;
  // The selected element was dragged to this position (x, y in the template's unit).
  virtual void selectedGuiElementChangedPositionTo(const QPointF& point) = 0;
  // A setting changed in the edit controls: `type` is the setting code (0 document height …
  // 18 remove element), `value` the new value (invalid for "remove"; a QVariantMap for a new
  // element).
  virtual void transferTemplateDidChangeSettingsForTypeWithObject(qint32 type,
                                                                  const QVariant& value) = 0;
  virtual void selectNextTextElement() = 0;
  virtual void selectPrevTextElement() = 0;
};
