#include "KvOsxTextFieldHover.h"

#include "KvColor.h"
#include "KvOsxFieldEditor.h"
#include "NotificationCenter.h"

KvOsxTextFieldHover::KvOsxTextFieldHover(const QRectF& frame, QWidget* parent)
    : KvTextField(frame, parent) {
  setControlType(2);
  cell().setTextColor(KvColor::kavaroContactTextFontColor());
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) {
        cell().setTextColor(KvColor::kavaroContactTextFontColor());
        update();
      },
      this);
}

void KvOsxTextFieldHover::setStringValue(const QString& text) {
  setText(text);
  setToolTip(text);
}

void KvOsxTextFieldHover::textDidChange() {
  KvTextField::textDidChange();
  setToolTip(currentEditor() ? currentEditor()->text() : text());
}
