#pragma once

#include <QtCore/QPointer>

#include "KvAnalysesContentPaneProtocol.h"
#include "KvView.h"
#include "KvViewDelegateProtocol.h"

class KvImageView;
class KvLabel;

// The analyses section's pane for no or several selected objects: a picture above a hint, both
// centred, with a soft shadow along the top and bottom edges. The picture shrinks on a low pane
// so that the hint keeps the lower half. Owns its view while loaded. Main thread only.
class KvAnalysesNoSelectionContentCtrl : public KvAnalysesContentPaneProtocol,
                                         public KvViewDelegateProtocol {
 public:
  KvAnalysesNoSelectionContentCtrl();
  ~KvAnalysesNoSelectionContentCtrl() override;
  KvAnalysesNoSelectionContentCtrl(const KvAnalysesNoSelectionContentCtrl&) = delete;
  KvAnalysesNoSelectionContentCtrl& operator=(const KvAnalysesNoSelectionContentCtrl&) = delete;

  // The side of the picture in a pane of this height: 256, or less on a low pane.
  static double pictureSideForHeight(double height);

  // ---- KvAnalysesContentPaneProtocol
  void loadGui() override;
  void addToContainerView(QWidget* container) override;
  void removeFromSuperView() override;
  void unloadGui() override;

  KvView* contentView() const { return contentView_.data(); }
  KvImageView* imageView() const { return imageView_; }
  KvLabel* hintLabel() const { return hintLabel_; }

  // ---- KvViewDelegateProtocol
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;

 private:
  void layoutContent();
  void applyThemeColors();

  QPointer<KvView> contentView_;
  KvImageView* imageView_ = nullptr;
  KvImageView* upperShadow_ = nullptr;
  KvImageView* lowerShadow_ = nullptr;
  KvLabel* hintLabel_ = nullptr;
};
