#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

class KvAccountsSectionGuiCtrl;
class KvButton;

// The content header bar of the account and folder settings: one close button at its right end,
// whose action and titles its owner sets. Main thread only.
class KvSettingsContentHeaderBarView : public KvView {
 public:
  // The bar of an account's or a folder's settings: its glowing button, titled with the text of
  // `closeTextKey`, closes the settings in the section.
  static KvSettingsContentHeaderBarView* newClosingSettingsIn(KvAccountsSectionGuiCtrl* section,
                                                              const char* closeTextKey);
  explicit KvSettingsContentHeaderBarView(const QRectF& frame, QWidget* parent = nullptr);

  KvButton* closeButton() const;
  // Makes the close button glow once in blue: 0.8 s from now the glow grows for 0.25 s and fades
  // for 0.25 s. A second call while the bar lives does nothing.
  void startAttentionGlow();
  bool glowStarted() const { return glowStarted_; }
  // The glow's radius now (0 outside the animation).
  double glowRadius() const;
  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;

 private:
  QPointer<KvButton> closeButton_;
  bool glowStarted_ = false;
};
