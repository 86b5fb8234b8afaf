#pragma once

#include "KvView.h"

class KvImageView;
class KvLabel;

// The finances content pane while nothing is selected in the organizer: a large picture above
// the vertical middle and a hint below it, with soft shadows along the top and bottom edges, on
// the organizer's background. Flipped. Main thread only.
class KvOrganizerNoSelectionContentView : public KvView {
 public:
  explicit KvOrganizerNoSelectionContentView(const QRectF& frame, QWidget* parent = nullptr);
  ~KvOrganizerNoSelectionContentView() override;

  KvImageView* upperShadow() const { return upperShadow_; }
  KvImageView* lowerShadow() const { return lowerShadow_; }
  KvImageView* imageView() const { return imageView_; }
  KvLabel* hintLabel() const { return hintLabel_; }
  // Layout passes so far (a resize to the same size makes none).
  int layoutPasses() const { return layoutPasses_; }

  void layoutSubviews() override;

  // The picture-and-hint layout of a placeholder's bounds, shared with the settings
  // placeholder.
  static void layoutPictureAndHint(const QRectF& bounds, KvImageView* upperShadow,
                                   KvImageView* lowerShadow, KvImageView* imageView,
                                   KvLabel* hintLabel);
  // The hint under a placeholder's picture: wrapped at words and centred, in the title font.
  static KvLabel* newPlaceholderHint(const QRectF& frame, const QString& text, QWidget* parent);
  // A shadow image view along an edge: the image drawn faintly, stretched.
  static KvImageView* newShadowView(const QString& imageName, const QRectF& frame, QWidget* parent);

 private:
  KvImageView* upperShadow_;
  KvImageView* lowerShadow_;
  KvImageView* imageView_;
  KvLabel* hintLabel_;
  int layoutPasses_ = 0;
};
