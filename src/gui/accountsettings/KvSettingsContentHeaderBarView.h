#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

class KvButton;

// The content header bar of the account and folder settings: one close button at its right end,
// whose action and titles its owner sets. Main thread only.
class KvSettingsContentHeaderBarView : public KvView {
 public:
  explicit KvSettingsContentHeaderBarView(const QRectF& frame, QWidget* parent = nullptr);

  KvButton* closeButton() const;
  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;

 private:
  QPointer<KvButton> closeButton_;
};
