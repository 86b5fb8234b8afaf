/*
 * Holds the record logic that is more than plain storage: falling back to the main office,
 * converting the check-digit code, cleaning text and writing log lines. A branch may leave its
 * name, BIC or homepage empty, and the getters then ask the linked main office, so readers should
 * use the getters and not the raw fields. The importer uses the two check-digit converters as a
 * pair to test each code it reads.
 */
#include "KvBankInfoBank.h"

#include "KvBankInfoOnlineService.h"

#include <utility>

KvBankInfoBank::KvBankInfoBank(QString bankID, QString bic, QString name, QString city,
                               bool markedToDelete)
    : bankID_(std::move(bankID)),
      bic_(std::move(bic)),
      name_(std::move(name)),
      city_(std::move(city)),
      markedToDelete_(markedToDelete) {}

// The fallback needs both an empty own value and a linked main office; without a link the empty
// value is returned. It calls the getter of the main office, not its field, so a chain of links
// would be followed to its end.
QString KvBankInfoBank::bic() const {
  return bic_.isEmpty() && mainBank_ ? mainBank_->bic() : bic_;
}

QString KvBankInfoBank::name() const {
  return name_.isEmpty() && mainBank_ ? mainBank_->name() : name_;
}

QString KvBankInfoBank::homepage() const {
  return homepage_.isEmpty() && mainBank_ ? mainBank_->homepage() : homepage_;
}

// The last digit stays a digit and the tens become the first character, with letters from 100 on:
// 9 gives "09", 105 has tens 10 and gives "A5", 199 has tens 19 and gives "J9".
std::optional<QString> KvBankInfoBank::pruefziffermethodeAsString() const {
  if (!pruefziffermethode_ || *pruefziffermethode_ < 0 || *pruefziffermethode_ > 199)
    return std::nullopt;
  const qint64 tens = *pruefziffermethode_ / 10;
  const QChar first = tens < 10 ? QChar(u'0' + char16_t(tens)) : QChar(u'A' + char16_t(tens - 10));
  return QString(first) + QChar(u'0' + char16_t(*pruefziffermethode_ % 10));
}

// Inverse of `pruefziffermethodeAsString`: "B5" gives 100 + 10 + 5 = 115. Both characters are
// checked before the field is written, which is why a bad code leaves the old value. Lower-case
// letters count as malformed.
void KvBankInfoBank::setPruefziffermethodeAsString(const std::optional<QString>& code) {
  if (!code) {
    pruefziffermethode_.reset();
    return;
  }
  if (code->size() != 2) return;
  const QChar first = code->at(0);
  const QChar second = code->at(1);
  if (second < u'0' || second > u'9') return;
  qint64 tens = 0;
  if (first >= u'0' && first <= u'9')
    tens = (first.unicode() - u'0') * 10;
  else if (first >= u'A' && first <= u'J')
    tens = 100 + (first.unicode() - u'A') * 10;
  else
    return;
  pruefziffermethode_ = tens + (second.unicode() - u'0');
}

std::optional<QString> KvBankInfoBank::removeUselessChars(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString cleaned = *text;
  // Removes these characters inside the text too, not just at its ends; a carriage return stays.
  cleaned.remove(QLatin1Char(' ')).remove(QLatin1Char('\n')).remove(QLatin1Char('\t'));
  return cleaned;
}

QString KvBankInfoBank::description() const {
  QString text = QStringLiteral("Bank:");
  const auto add = [&text](const char* format, const QString& value) {
    if (!value.isEmpty()) text += QString::fromLatin1(format).arg(value);
  };
  // BIC and name are shown with the main office's value filled in, while the homepage below is the
  // bank's own field.
  add(" ID=%1", bankID_);
  add(" BIC=%1", bic());
  add(" Name=%1", name());
  add(" City=%1", city_);
  text += QStringLiteral(" CountryCode=%1").arg(country_);
  add(" Zip=%1", zipCode_);
  add(" Web=%1", homepage_);
  add(" FollowUpBank id:=%1", followUpBankID_);
  if (markedToDelete_) text += QStringLiteral(" MarkedToDelete=YES");
  if (pruefziffermethode_)
    text += QStringLiteral(" Pruefziffermethode=%1 (%2)")
                .arg(*pruefziffermethode_)
                .arg(pruefziffermethodeAsString().value_or(QString()));
  if (ibanRule_) text += QStringLiteral(" IbanRule=%1").arg(*ibanRule_);
  // Three states: an unset mark is reported as unknown and not as NO.
  text += !isMainOffice_   ? QStringLiteral(" MainOffice=unknown")
          : *isMainOffice_ ? QStringLiteral(" MainOffice=YES")
                           : QStringLiteral(" MainOffice=NO");
  if (subsidiaryCount_ > 0) text += QStringLiteral(" Subsidaries=%1").arg(subsidiaryCount_);
  if (!onlineServices_.isEmpty())
    text += QStringLiteral(" OnlineServices=%1").arg(onlineServices_.size());
  return text;
}

QString KvBankInfoBank::descriptionWithOnlineServices() const {
  QString text = description();
  for (const auto& service : onlineServices_)
    if (service) text += QStringLiteral("\n   %1").arg(service->description());
  return text;
}
