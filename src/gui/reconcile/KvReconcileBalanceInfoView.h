#pragma once

#include <QtCore/QPointer>

#include <memory>
#include <optional>

#include "KvReconcileFigures.h"
#include "KvView.h"

class KvCCurrency;
class KvLabel;

// The figures strip under the reconciliation's entry list: the sum of the period's entries,
// the statement's target, the resolved sum and the discrepancy, in the account's currency.
// Main thread only.
class KvReconcileBalanceInfoView : public KvView {
 public:
  explicit KvReconcileBalanceInfoView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvReconcileBalanceInfoView() override;

  const std::shared_ptr<KvCCurrency>& currentCurrency() const { return currentCurrency_; }
  void setCurrentCurrency(const std::shared_ptr<KvCCurrency>& currency);
  // None: four zero amounts.
  void updateWithFigures(const std::optional<KvReconcileFigures>& figures);
  // One line per figure, its title left and its amount right; where the width cannot hold a
  // title and its amount whole side by side, the amount stands below its title.
  std::optional<double> neededHeight() const override {
    return neededHeightForWidth(bounds().width());
  }
  std::optional<double> neededHeightForWidth(double width) const override;
  void layoutSubviews() override;

  KvLabel* sumValueLabel() const;
  KvLabel* targetSumValueLabel() const;
  KvLabel* resolvedValueLabel() const;
  KvLabel* discrepancyValueLabel() const;

 private:
  void updateTexts();
  // Whether titles and amounts stand side by side at `width`, and how wide the titles' column
  // then is.
  bool sideBySideAtWidth(double width, double* titlesWidth = nullptr) const;

  QPointer<KvLabel> titleLabel_;
  QPointer<KvLabel> sumTitleLabel_;
  QPointer<KvLabel> targetSumTitleLabel_;
  QPointer<KvLabel> resolvedTitleLabel_;
  QPointer<KvLabel> discrepancyTitleLabel_;
  QPointer<KvLabel> sumValueLabel_;
  QPointer<KvLabel> targetSumValueLabel_;
  QPointer<KvLabel> resolvedValueLabel_;
  QPointer<KvLabel> discrepancyValueLabel_;
  std::shared_ptr<KvCCurrency> currentCurrency_;
  std::optional<KvReconcileFigures> currentValues_;
};
