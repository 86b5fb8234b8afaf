#pragma once

#include "KvOFXJob.h"

#include <QtCore/QDateTime>

class KvOFXBankAccount;
class KvOFXCreditCardAccount;

// Fetches the balance and transactions of one account (STMTRQ) from an optional start date.
class KvOFXJobGetBalanceAndTransactions : public KvOFXJob {
 public:
  // "Get balance and transactions".
  explicit KvOFXJobGetBalanceAndTransactions(const std::shared_ptr<KvOFXBankAccount>& bankAccount);
  // "Get Credit Card balance and transactions" (the system builds none).
  explicit KvOFXJobGetBalanceAndTransactions(
      const std::shared_ptr<KvOFXCreditCardAccount>& creditCardAccount);
  ~KvOFXJobGetBalanceAndTransactions() override;

  // The KvOFXStatementResponse objects that are themselves values of the dictionary.
  QList<KvOFXResponsePtr> resultsForJobFromOfxMessageResponses(
      const Responses& responses) const override;

  const std::shared_ptr<KvOFXBankAccount>& bankAccount() const { return bankAccount_; }
  void setBankAccount(const std::shared_ptr<KvOFXBankAccount>& v) { bankAccount_ = v; }
  const std::shared_ptr<KvOFXCreditCardAccount>& creditCardAccount() const {
    return creditCardAccount_;
  }
  void setCreditCardAccount(const std::shared_ptr<KvOFXCreditCardAccount>& v) {
    creditCardAccount_ = v;
  }
  const QDateTime& startDateForTranscations() const { return startDate_; }
  void setStartDateForTranscations(const QDateTime& v) { startDate_ = v; }
  const QDateTime& endDateForTransactions() const { return endDate_; }
  void setEndDateForTransactions(const QDateTime& v) { endDate_ = v; }

 private:
  std::shared_ptr<KvOFXBankAccount> bankAccount_;
  std::shared_ptr<KvOFXCreditCardAccount> creditCardAccount_;
  QDateTime startDate_;
  QDateTime endDate_;
};
