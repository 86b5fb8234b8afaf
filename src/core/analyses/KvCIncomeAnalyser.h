/*
 * Turns the inherited expense analysis to income by overriding the amount test, label, merged
 * colour and chart write.
 */
#pragma once

#include "KvCExpensesAnalyser.h"

// The income lines: amounts above zero, written as they are.
class KvCIncomeAnalyser : public KvCExpensesAnalyser {
 public:
  using KvCExpensesAnalyser::KvCExpensesAnalyser;
  bool isAmountCompatibleToAnalyserType(const kvp::Decimal& amount) const override {
    // Strict, so a zero amount counts neither here nor in the base class.
    return amount > kvp::Decimal::zero();
  }
  QString valuesLabel() override;
  KvColor mergedRowColor() const override;
  void setFloatValueIntoDataSourceAtRowColumn(const kvp::Decimal& value, qint64 row,
                                              qint64 column) override;
};
