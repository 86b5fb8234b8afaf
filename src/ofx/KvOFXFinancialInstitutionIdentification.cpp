/*
 * Converts the institution's organisation and ID between the parsed dictionary and OFX text.
 * Writing treats the two fields separately, while reading takes the ID only along with an
 * organisation.
 */
#include "KvOFXFinancialInstitutionIdentification.h"

#include "KvOFXHelper.h"

KvOFXFinancialInstitutionIdentification::KvOFXFinancialInstitutionIdentification(
    const QVariantMap& parseDict)
    : KvOFXAggregate(parseDict) {
  const auto org = textValue(parseDict, QStringLiteral("ORG"));
  if (!org || org->isEmpty()) return;
  organization_ = *org;
  if (const auto fid = textValue(parseDict, QStringLiteral("FID"))) fid_ = *fid;
}

QString KvOFXFinancialInstitutionIdentification::description() const {
  // An empty field leaves its side of the slash blank.
  return className() + QStringLiteral(" = ") + fid_ + QLatin1Char('/') + organization_;
}

QString KvOFXFinancialInstitutionIdentification::ofxString() const {
  // The enclosing tags are written even when both fields are empty, giving "<FI>\n</FI>\n".
  QString text = QStringLiteral("<FI>\n");
  if (!organization_.isEmpty())
    text += QStringLiteral("<ORG>") + KvOFXHelper::escapeOFXText(organization_) +
            close(QStringLiteral("ORG")) + QLatin1Char('\n');
  if (!fid_.isEmpty())
    text += QStringLiteral("<FID>") + KvOFXHelper::escapeOFXText(fid_) +
            close(QStringLiteral("FID")) + QLatin1Char('\n');
  return text + QStringLiteral("</FI>\n");
}
