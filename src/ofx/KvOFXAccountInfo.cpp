/*
 * Builds one account record from the parser's dictionary. Each entry is tested by key and value
 * type, and one that fits neither leaves its field at the default. A nested bank dictionary is
 * handed on to its own class, which reads the rest.
 */
#include "KvOFXAccountInfo.h"

#include "KvOFXBankAccountInfo.h"
#include "KvOFXCreditCardAccountInfo.h"
#include "KvOFXInvestmentAccountInfo.h"
#include "KvOFXPaymentsAccountInfo.h"

KvOFXAccountInfo::KvOFXAccountInfo() = default;
KvOFXAccountInfo::~KvOFXAccountInfo() = default;

KvOFXAccountInfo::KvOFXAccountInfo(const QVariantMap& parseDict) {
  for (auto it = parseDict.cbegin(); it != parseDict.cend(); ++it) {
    const QString& key = it.key();
    const bool isText = it->typeId() == QMetaType::QString;
    if (key == u"DESC" && isText)
      accountDescription_ = it->toString();
    else if (key == u"PHONE" && isText)
      accountPhone_ = it->toString();
    else if (key == u"SVCSTATUS")
      serviceStatus_ = serviceStatusFromString(isText ? it->toString() : QString());
    else if (key.endsWith(QStringLiteral("ACCTINFO")) && it->typeId() == QMetaType::QVariantMap &&
             key.startsWith(QStringLiteral("BANK")))
      bankAccountInfo_ = std::make_shared<KvOFXBankAccountInfo>(it->toMap());
  }
}

quint64 KvOFXAccountInfo::serviceStatusFromString(const QString& text) {
  if (text == u"AVAIL") return StatusAvail;
  if (text == u"PEND") return StatusPend;
  if (text == u"ACTIVE") return StatusActive;
  return StatusNone;
}
