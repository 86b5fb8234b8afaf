#pragma once

#include <QtCore/QPointer>

#include <memory>

#include "KvColor.h"
#include "KvView.h"

class KvImageView;
class KvLabel;
class SVGData;

// A reusable list cell: a square image at the left, a title, an optional subtitle and an optional
// square detail image at the right, indented by `shifting`. Follows the theme's main font colour.
class KvSimpleTableViewCellView : public KvView {
 public:
  explicit KvSimpleTableViewCellView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvSimpleTableViewCellView() override;

  KvImageView* kvImageView() const;
  KvImageView* detailImageView() const;
  KvLabel* titleLabel() const;
  KvLabel* subTitleLabel() const;

  QString title() const;
  void setTitle(const QString& title);
  QString subTitle() const;
  void setSubTitle(const QString& subTitle);
  void setImage(const QImage& image);
  void setSvgData(std::shared_ptr<SVGData> svgData);
  double shifting() const { return shifting_; }
  void setShifting(double shifting);
  const std::optional<KvColor>& cellForegroundColor() const { return foreground_; }
  void setCellForegroundColor(const std::optional<KvColor>& color);
  bool isSelected() const { return selected_; }
  void setIsSelected(bool selected);
  void colorThemeDidChange();

  void layoutSubviews() override;
  // The title's wrapped size at a width (not rounded); (0, 0) without text.
  QSizeF sizeForLableWidth(const KvLabel& label, double width) const;

 private:
  QPointer<KvImageView> imageView_;
  QPointer<KvImageView> detailImageView_;
  QPointer<KvLabel> titleLabel_;
  QPointer<KvLabel> subTitleLabel_;
  std::optional<KvColor> foreground_;
  double shifting_ = 0;
  bool selected_ = false;
};
