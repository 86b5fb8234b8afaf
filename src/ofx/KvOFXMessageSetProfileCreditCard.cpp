/*
 * Reads CLOSINGAVAIL once the base is built; without that text the flag stays false.
 */
#include "KvOFXMessageSetProfileCreditCard.h"

KvOFXMessageSetProfileCreditCard::KvOFXMessageSetProfileCreditCard(const QVariantMap& parseDict)
    : KvOFXMessageSetProfile(parseDict) {
  if (const auto v = textValue(parseDict, QStringLiteral("CLOSINGAVAIL")))
    closingStatementInformationAvailable_ = flagValue(*v);
}
