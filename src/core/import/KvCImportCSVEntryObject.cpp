#include "KvCImportCSVEntryObject.h"

#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"

QString KvCImportCSVEntryObject::importIdentifierForDateAmount(const std::optional<QDateTime>& date,
                                                               const std::optional<kvp::Decimal>& amount) {
  if (!date || !date->isValid() || !amount) return QString();
  // A formatter of its own per call: the import thread and the main thread both build
  // identifiers, and the US date formatter is not shared.
  const auto dateFormatter = KvCDateFormatter::createStandard_US_Formatter();
  const QString day = dateFormatter->stringFromDate(*date);
  const QString number = KvCNumberFormatter::standard_US_Formatter()->stringFromNumber(*amount);
  if (day.isEmpty() || number.isEmpty()) return QString();
  return day + QLatin1Char('#') + number;
}

QString KvCImportCSVEntryObject::transferText() const {
  if (!remitteeDonor_) return QString();
  const QString iban = remitteeDonorIBANKTO_.value_or(QString());
  const QString bic = remitteeDonorBICBLZ_.value_or(QString());
  if (iban.isEmpty() && bic.isEmpty()) return *remitteeDonor_;
  QString text = *remitteeDonor_ + QStringLiteral(" (");
  if (!iban.isEmpty()) text += iban;
  if (!bic.isEmpty()) text += iban.isEmpty() ? bic : QStringLiteral(", ") + bic;
  return text + QLatin1Char(')');
}
