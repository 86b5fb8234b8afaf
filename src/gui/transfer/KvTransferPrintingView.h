#pragma once

#include "KvPrintAccessorizingViewProtocol.h"
#include "KvView.h"

class KvButton;
class KvLabel;
class KvTransferPrintingTemplateProtocol;

// The print panel's section for a transfer form: three equally wide buttons, spaced by four
// equal gaps, that place the form at the left edge (tag −1), in the middle (0) or at the right
// edge (1) of the paper. A click tells the delegate the tag and asks the panel to redraw its
// preview; the view keeps no choice of its own. Flipped. The delegate and the accessory
// controller are not owned. Main thread only.
class KvTransferPrintingView : public KvView, public KvPrintAccessorizingViewProtocol {
 public:
  explicit KvTransferPrintingView(const QRectF& frame = QRectF(0, 0, 300, 80),
                                  QWidget* parent = nullptr);
  ~KvTransferPrintingView() override;

  KvTransferPrintingTemplateProtocol* delegate() const { return delegate_; }
  void setDelegate(KvTransferPrintingTemplateProtocol* delegate) { delegate_ = delegate; }

  // ---- KvPrintAccessorizingViewProtocol ----
  KvAccessorizingAdditionalCtrl* accessorizingCtrl() const override { return accessorizingCtrl_; }
  void setAccessorizingCtrl(KvAccessorizingAdditionalCtrl* controller) override {
    accessorizingCtrl_ = controller;
  }
  QWidget* accessoryWidget() override { return this; }

  // The action of the three buttons.
  void alignmentButtonWasClicked(KvButton* button);
  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;

  KvButton* leftAlignmentButton() const { return leftAlignmentButton_; }
  KvButton* centerAlignmentButton() const { return centerAlignmentButton_; }
  KvButton* rightAlignmentButton() const { return rightAlignmentButton_; }
  KvLabel* pageOrientationLabel() const { return pageOrientationLabel_; }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  void loadGuiElements();

  KvTransferPrintingTemplateProtocol* delegate_ = nullptr;
  KvButton* leftAlignmentButton_ = nullptr;
  KvButton* centerAlignmentButton_ = nullptr;
  KvButton* rightAlignmentButton_ = nullptr;
  KvLabel* pageOrientationLabel_ = nullptr;
  KvAccessorizingAdditionalCtrl* accessorizingCtrl_ = nullptr;
};
