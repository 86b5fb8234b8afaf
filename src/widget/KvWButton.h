#pragma once

#include "View.h"

#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>

#include <functional>

// The widget's borderless button: a white title, or a picture scaled into its bounds. Its one
// action runs on a click. Main thread only.
class KvWButton : public kvp::View<QAbstractButton> {
 public:
  explicit KvWButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const { return text(); }
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }
  void setAction(std::function<void()> action);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  QImage image_;
  std::function<void()> action_;
  bool keyboardFocus_ = false;  // the focus ring shows only for focus the keyboard moved here
};
