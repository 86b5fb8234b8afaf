#pragma once

#include "KvView.h"

class KvCDAccount;
class KvLabel;

// The content of the popover behind an account row's warning sign: the booked balance, the
// bank's balance and their difference, filled once. Main thread only.
class KvOrganizerDifferentAmountsWarningView : public KvView {
 public:
  explicit KvOrganizerDifferentAmountsWarningView(const QRectF& frame, QWidget* parent = nullptr);
  ~KvOrganizerDifferentAmountsWarningView() override;

  std::optional<double> neededHeightForWidth(double width) const override;
  void updateGuiForAccount(KvCDAccount* account);
  KvLabel* warningTextLabel() const { return warningTextLabel_; }

 private:
  KvLabel* warningTextLabel_;  // child widget
};
