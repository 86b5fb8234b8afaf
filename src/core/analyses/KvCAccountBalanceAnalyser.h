#pragma once

#include "KvCStandardAnalyserObject.h"
#include "Decimal.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

class KvCDDayBalance;

// The balances of some accounts through a range, read from the stored day balances (one per
// account and day, kept exact by the ledger), never from the entries: per account its balance
// before the range, its day balances in the range and its balance at the end of the period
// after; drawn as one line per account (or one summed line) with a column per day, week,
// month, quarter or year between a start and an end column. Needs no settings object.
class KvCAccountBalanceAnalyser : public KvCStandardAnalyserObject {
 public:
  struct AccountBalances {
    KvCDAccount* account = nullptr;
    QList<KvCDDayBalance*> dayBalancesArray;  // by date ascending
    std::optional<kvp::Decimal> startBalance;
    std::optional<kvp::Decimal> endBalance;
    QString currency;  // empty when the account has none
  };

  using KvCStandardAnalyserObject::KvCStandardAnalyserObject;
  ~KvCAccountBalanceAnalyser() override;

  void updateAnalyse() override;
  void updateChartDataSource();
  KvCChartDataMatrixInterface* chartDataSource() override;
  const QDateTime& start_date() const { return m_start; }
  void setStart_date(const QDateTime& date);
  const QDateTime& end_date() const { return m_end; }
  void setEnd_date(const QDateTime& date);
  const QString& currency() const { return m_currency; }
  void setCurrency(const QString& currency);
  const QString& title() const { return m_title; }
  void setTitle(const QString& title);
  const QList<KvCDAccount*>& relevantAccounts() const { return m_accounts; }
  // Recomputes first when a setter changed something.
  const QList<AccountBalances>& structuredRelevantObjects();
  // All day balances of the range, account after account.
  const QList<KvCDDayBalance*>& relevantDayBalances() const { return m_dayBalances; }
  void addRelevantAccount(KvCDAccount* account);
  void removeRelevantAccount(KvCDAccount* account);

 private:
  QDateTime m_start;
  QDateTime m_end;
  QList<KvCDAccount*> m_accounts;
  QString m_title;
  QString m_currency;
  QList<AccountBalances> m_structured;
  QList<KvCDDayBalance*> m_dayBalances;
};
