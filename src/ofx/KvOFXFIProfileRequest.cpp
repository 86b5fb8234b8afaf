/*
 * Builds the text that asks an institution for its profile. Values pass through the escaping
 * helper, while the wrapper name and transaction ID come from the base class.
 */
#include "KvOFXFIProfileRequest.h"

#include "KvOFXHelper.h"

// The base is built from a temporary because the choice between its two constructors depends on
// whether an ID was given.
KvOFXFIProfileRequest::KvOFXFIProfileRequest(const std::optional<QString>& updateDateTime,
                                             const std::optional<QString>& transactionUID)
    : KvOFXRequest(transactionUID ? KvOFXRequest(QStringLiteral("PROFTRNRQ"), *transactionUID)
                                  : KvOFXRequest(QStringLiteral("PROFTRNRQ"))),
      dateTimeProfileUpdate_(updateDateTime.value_or(QStringLiteral("19900101"))) {}

QString KvOFXFIProfileRequest::clientRoutingString() const {
  // The setter takes any number, so every value other than 1 is written as "NONE".
  return clientRouting_ == RoutingService ? QStringLiteral("SERVICE") : QStringLiteral("NONE");
}

QString KvOFXFIProfileRequest::ofxString() const {
  auto element = [this](const char* name, const QString& value) {
    const QString tag = QLatin1String(name);
    return QLatin1Char('<') + tag + QLatin1Char('>') + KvOFXHelper::escapeOFXText(value) +
           close(tag) + QLatin1Char('\n');
  };
  return QLatin1Char('<') + transactionWrapperName() + QStringLiteral(">\n") +
         element("TRNUID", transactionUID()) + QStringLiteral("<PROFRQ>\n") +
         element("CLIENTROUTING", clientRoutingString()) +
         element("DTPROFUP", dateTimeProfileUpdate_) + QStringLiteral("</PROFRQ>\n</") +
         transactionWrapperName() + QStringLiteral(">\n");
}
