#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

#include "KvColor.h"
#include "View.h"

class KvImageView;
class QImage;
class SVGData;

// The section header row of the settings tables (unflipped: y grows upwards): a background with
// a line along the top and the bottom edge, an optional image at the left, a bold title (or its
// short form when the title does not fit) and a right-aligned count. A colour left unset stands
// for the theme's organizer colour, read at each drawing. Width follows the superview.
// Main thread only.
class KvSectionView : public kvp::View<QWidget> {
 public:
  explicit KvSectionView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvSectionView() override;

  bool isFlipped() const override { return false; }

  const QString& detailText() const { return detailText_; }
  void setDetailText(const QString& text);
  const QString& shortDetailText() const { return shortDetailText_; }
  void setShortDetailText(const QString& text);
  const QString& countText() const { return countText_; }
  void setCountText(const QString& text);
  const std::optional<KvColor>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const std::optional<KvColor>& color);
  const std::optional<KvColor>& borderColor() const { return borderColor_; }
  void setBorderColor(const std::optional<KvColor>& color);
  const std::optional<KvColor>& titleColor() const { return titleColor_; }
  void setTitleColor(const std::optional<KvColor>& color);
  const std::optional<KvColor>& countColor() const { return countColor_; }
  void setCountColor(const std::optional<KvColor>& color);

  // Both create the image view (a child over the bounds) on first use, then lay out.
  void setImage(const QImage& image);
  void setSvgData(std::shared_ptr<SVGData> svgData);
  // What the image view shows; a null image and no SVG without an image view.
  QImage image() const;
  std::shared_ptr<SVGData> svgData() const;
  KvImageView* imageView() const;

  // The image's frame: its size reduced (never enlarged) to at most H − 6 high and 2 × (H − 6)
  // wide, at (3, 3). Empty without an image view.
  QRectF imageFrame() const;
  void layoutSubviews();
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void setNeedsDisplay() { update(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  KvImageView* ensureImageView();

  QString detailText_;
  QString shortDetailText_;
  QString countText_;
  std::optional<KvColor> backgroundColor_;
  std::optional<KvColor> borderColor_;
  std::optional<KvColor> titleColor_;
  std::optional<KvColor> countColor_;
  QPointer<KvImageView> imageView_;  // a child
};
