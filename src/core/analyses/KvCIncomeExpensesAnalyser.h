#pragma once

#include "KvCStandardAnalyserObject.h"

class KvCExpensesAnalyser;
class KvCIncomeAnalyser;

// Expenses and income of the same settings side by side: two inner analysers (made at the first
// computation, not registered, without users) select and group; the chart has an expenses row
// and an income row per account, category or contact (two rows in all when merged).
class KvCIncomeExpensesAnalyser : public KvCStandardAnalyserObject {
 public:
  using KvCStandardAnalyserObject::KvCStandardAnalyserObject;
  ~KvCIncomeExpensesAnalyser() override;

  void setAnalyserManager(KvCAnalyserManager* manager) override;
  void setMergeValues(bool merge) override;
  void updateAnalyse() override;
  // The expenses lines followed by the income lines.
  QList<KvCAnalyserEntryWrapper> relevantDataObjects() const override;
  qsizetype countOfRelevantDataObjects() const;
  void updateChartDataSource();
  KvCChartDataMatrixInterface* chartDataSource() override;
  QString valuesLabel();
  KvCExpensesAnalyser* internal_expensesAnalyser() const { return m_expenses.get(); }
  KvCIncomeAnalyser* internal_incomeAnalyser() const { return m_income.get(); }

 private:
  std::unique_ptr<KvCExpensesAnalyser> m_expenses;
  std::unique_ptr<KvCIncomeAnalyser> m_income;
};
