#pragma once

#include <QtCore/QPointer>

#include "KvContactContentViewCtrlProtocol.h"
#include "KvViewDelegateProtocol.h"
#include "KvImageView.h"
#include "KvTitleLabel.h"
#include "KvView.h"

// The contacts section's pane while nothing is selected: a large contact symbol with a hint
// below it, between two soft shadows. Follows the colour theme. Main thread only.
class KvContactNoSelectionViewCtrl : public KvContactContentViewCtrlProtocol,
                                     public KvViewDelegateProtocol {
 public:
  KvContactNoSelectionViewCtrl();
  ~KvContactNoSelectionViewCtrl() override;

  QWidget* contentView() override;
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;
  void colorThemeDidChange();

  KvImageView* imageView() const { return imageView_; }
  KvImageView* upperShadow() const { return upperShadow_; }
  KvImageView* lowerShadow() const { return lowerShadow_; }
  KvTitleLabel* hintLabel() const { return hintLabel_; }

 private:
  void layout();

  QPointer<KvView> contentView_;
  QPointer<KvImageView> upperShadow_, lowerShadow_, imageView_;
  QPointer<KvTitleLabel> hintLabel_;
};
