#pragma once

#include "KvCExpensesAnalyser.h"

// Every line that is not zero; a chart of data-source type 4 shows profits, 5 losses, 6 both.
class KvCProfitLossAnalyser : public KvCExpensesAnalyser {
 public:
  using KvCExpensesAnalyser::KvCExpensesAnalyser;
  bool isAmountCompatibleToAnalyserType(const kvp::Decimal& amount) const override {
    return !amount.isNaN() && !amount.isZero();
  }
  QString valuesLabel() override;
  void setFloatValueIntoDataSourceAtRowColumn(const kvp::Decimal& value, qint64 row,
                                              qint64 column) override;

 private:
  qint64 dataSourceType() const;
};
