#pragma once

#include <QtWidgets/QWidget>

#include <memory>

class SVGData;

// A view that draws one SVG document scaled to its size (when useViewPortScale, the default)
// and centred, with the y axis pointing down. Main thread only.
class SVGView : public QWidget {
  Q_OBJECT

 public:
  explicit SVGView(QWidget* parent = nullptr);
  ~SVGView() override;

  std::shared_ptr<SVGData> svgData() const { return svgData_; }
  // Keeps the document and asks for a redraw every time.
  void setSvgData(std::shared_ptr<SVGData> svgData);
  bool useViewPortScale() const { return useViewPortScale_; }
  // Asks for a redraw only when the value changes.
  void setUseViewPortScale(bool useViewPortScale);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<SVGData> svgData_;
  bool useViewPortScale_ = true;
};
