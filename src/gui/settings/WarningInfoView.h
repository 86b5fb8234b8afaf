#pragma once

#include "KvLabel.h"

#include <QtCore/QPointer>

#include "KvView.h"

// The content of the server-address warning popover: one wrapped text with 10 points around
// it. Its height follows the text (10 without one). Main thread only.
class WarningInfoView : public KvView {
 public:
  explicit WarningInfoView(const QRectF& frame);
  ~WarningInfoView() override;

  const QString& warningText() const { return warningText_; }
  void setWarningText(const QString& text);
  std::optional<double> neededHeight() const override { return neededHeight_; }
  KvLabel* warningLabel() const { return warningLabel_; }

 private:
  void rebuild();
  QString warningText_;
  QPointer<KvLabel> warningLabel_;
  double neededHeight_ = 10;
};
