/*
 * Copies broker and account ID out of the dictionary; an ID without a text stays empty.
 */
#include "KvOFXInvestmentAccount.h"

KvOFXInvestmentAccount::KvOFXInvestmentAccount(const QVariantMap& parseDict)
    : KvOFXAggregate(parseDict) {
  if (const auto broker = textValue(parseDict, QStringLiteral("BROKERID"))) brokerID_ = *broker;
  if (const auto id = textValue(parseDict, QStringLiteral("ACCTID"))) accountID_ = *id;
}
