/*
 * Stores the account to query and selects statement responses from the dialog's results. Each
 * constructor sets one account pointer and leaves the other null.
 */
#include "KvOFXJobGetBalanceAndTransactions.h"

#include "KvOFXBankAccount.h"
#include "KvOFXCreditCardAccount.h"
#include "KvOFXResponse.h"

KvOFXJobGetBalanceAndTransactions::KvOFXJobGetBalanceAndTransactions(
    const std::shared_ptr<KvOFXBankAccount>& bankAccount)
    : KvOFXJob(QStringLiteral("Get balance and transactions")), bankAccount_(bankAccount) {}

KvOFXJobGetBalanceAndTransactions::KvOFXJobGetBalanceAndTransactions(
    const std::shared_ptr<KvOFXCreditCardAccount>& creditCardAccount)
    : KvOFXJob(QStringLiteral("Get Credit Card balance and transactions")),
      creditCardAccount_(creditCardAccount) {}

KvOFXJobGetBalanceAndTransactions::~KvOFXJobGetBalanceAndTransactions() = default;

QList<KvOFXResponsePtr> KvOFXJobGetBalanceAndTransactions::resultsForJobFromOfxMessageResponses(
    const Responses& responses) const {
  QList<KvOFXResponsePtr> found;
  // Takes only entries that hold a single response; lists are passed over, unlike in
  // responsesOfClass(). Results follow the dictionary's key order, and null pointers are skipped.
  for (const ResponseEntry& entry : responses)
    if (const auto* single = std::get_if<KvOFXResponsePtr>(&entry))
      if (*single && (*single)->className() == u"KvOFXStatementResponse") found.append(*single);
  return found;
}
