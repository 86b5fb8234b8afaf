/*
 * Reads an investment account entry in one pass within the constructor, mapping codes to numbers
 * and leaving defaults where an element is absent.
 */
#include "KvOFXInvestmentAccountInfo.h"

#include "KvOFXAccountInfo.h"
#include "KvOFXInvestmentAccount.h"

KvOFXInvestmentAccountInfo::KvOFXInvestmentAccountInfo() = default;
KvOFXInvestmentAccountInfo::~KvOFXInvestmentAccountInfo() = default;

KvOFXInvestmentAccountInfo::KvOFXInvestmentAccountInfo(const QVariantMap& parseDict)
    : KvOFXAggregate(parseDict) {
  // Without INVACCTFROM the pointer stays null.
  if (const auto account = dictValue(parseDict, QStringLiteral("INVACCTFROM")))
    investmentAccount_ = std::make_shared<KvOFXInvestmentAccount>(*account);
  usproductType_ = textValue(parseDict, QStringLiteral("USPRODUCTTYPE")).value_or(QString());
  optionLevel_ = textValue(parseDict, QStringLiteral("OPTIONLEVEL")).value_or(QString());
  // An absent CHECKING leaves the privilege at false.
  if (const auto v = textValue(parseDict, QStringLiteral("CHECKING")))
    hasCheckWritingPrivileges_ = flagValue(*v);
  // A missing status goes through the same mapping as an empty text, so the mapping decides its
  // value.
  serviceStatus_ = KvOFXAccountInfo::serviceStatusFromString(
      textValue(parseDict, QStringLiteral("SVCSTATUS")).value_or(QString()));
  const QString type = textValue(parseDict, QStringLiteral("INVACCTTYPE")).value_or(QString());
  // The match is exact and case-sensitive: "JOINT" gives 2, while "Joint" or no text gives 0.
  accountType_ = type == u"INDIVIDUAL"  ? Individual
                 : type == u"JOINT"     ? Joint
                 : type == u"TRUST"     ? Trust
                 : type == u"CORPORATE" ? Corporate
                                        : Unknown;
}
