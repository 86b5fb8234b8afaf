#pragma once

#include <QtCore/QPointer>
#include <QtGui/QImage>

#include <cstdint>
#include <memory>

#include "KvView.h"

class KvImageView;
class KvLabel;
class SVGData;

// One row of an error alert: an icon, the title, the description and the solution of one error,
// indented by its depth in the error tree. Lays itself out and reports its height.
class KvSingleErrorView : public KvView {
 public:
  // `svg` wins over `image` when both are given; neither gives a row without an icon.
  KvSingleErrorView(const QRectF& frame, std::shared_ptr<SVGData> svg, const QImage& image,
                    const QString& title, const QString& description, const QString& solution);
  ~KvSingleErrorView() override;

  uint64_t errorLevel() const { return errorLevel_; }
  void setErrorLevel(uint64_t level) { errorLevel_ = level; }
  // Places icon and labels for the current width; returns the new height.
  uint64_t layoutView();

  KvImageView* imageView() const;
  KvLabel* titleLabel() const;
  KvLabel* descriptionLabel() const;
  KvLabel* solutionLabel() const;

 private:
  QPointer<KvImageView> image_;
  QPointer<KvLabel> title_;
  QPointer<KvLabel> description_;
  QPointer<KvLabel> solution_;
  uint64_t errorLevel_ = 0;
};
