/*
 * Builds the account-list request and writes it as OFX text, escaping both values on the way.
 */
#include "KvOFXAccountInfoRequest.h"

#include "KvOFXHelper.h"

// The base is built with the given transaction ID when there is one, otherwise by the constructor
// that takes only the wrapper name.
KvOFXAccountInfoRequest::KvOFXAccountInfoRequest(const std::optional<QString>& updateDateTime,
                                                 const std::optional<QString>& transactionUID)
    : KvOFXRequest(transactionUID ? KvOFXRequest(QStringLiteral("ACCTINFOTRNRQ"), *transactionUID)
                                  : KvOFXRequest(QStringLiteral("ACCTINFOTRNRQ"))),
      dateTimeAccountUpdate_(updateDateTime.value_or(QStringLiteral("19900101"))) {}

// Aggregates always get an end tag, but close() ends the two value elements only from version 200
// on.
QString KvOFXAccountInfoRequest::ofxString() const {
  const QString trnuid = QStringLiteral("TRNUID");
  const QString dtacctup = QStringLiteral("DTACCTUP");
  return QLatin1Char('<') + transactionWrapperName() + QStringLiteral(">\n<TRNUID>") +
         KvOFXHelper::escapeOFXText(transactionUID()) + close(trnuid) +
         QStringLiteral("\n<ACCTINFORQ>\n<DTACCTUP>") +
         KvOFXHelper::escapeOFXText(dateTimeAccountUpdate_) + close(dtacctup) +
         QStringLiteral("\n</ACCTINFORQ>\n</") + transactionWrapperName() + QStringLiteral(">\n");
}
