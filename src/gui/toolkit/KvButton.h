#pragma once

#include <QtWidgets/QPushButton>

#include <memory>

#include "View.h"

class SVGData;

// The least of the themed button that other views need here: a flat button drawing an SVG icon
// of the resources, with a style number kept for the full button. Main thread only.
class KvButton : public kvp::View<QPushButton> {
 public:
  explicit KvButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvButton() override;

  int buttonStyle() const { return buttonStyle_; }
  void setButtonStyle(int style) { buttonStyle_ = style; }
  // The icon by resource name ("add_circle.svg"); an unknown name shows no icon.
  void setSvgNamed(const QString& name);
  std::shared_ptr<SVGData> svgData() const { return svgData_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<SVGData> svgData_;
  int buttonStyle_ = 0;
};
