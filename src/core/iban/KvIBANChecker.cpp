/*
 * Validates IBANs and cuts country, bank code and account number out of them. The full check
 * strips invisible characters, tests length and character classes, turns the rest into a digit
 * string and takes its remainder modulo 97. The format test has to come before the conversion,
 * which gives every character that is not a letter no further look. The extraction methods at the
 * end neither strip nor validate; they cut at fixed positions, so they need an IBAN without
 * spaces.
 */
#include "KvIBANChecker.h"

#include "Localization.h"

#include <QtCore/QHash>

namespace {

const QString kCountryCodeKey = QStringLiteral("countryCode");
const QString kCheckSumKey = QStringLiteral("checkSum");
const QString kAccountIdentifierKey = QStringLiteral("accountIdentifier");

// Four leading characters plus at least one of the account identifier.
constexpr int kMinimumLength = 5;
constexpr int kMaximumLength = 34;

// Registered IBAN lengths by country.
const QHash<QString, int>& ibanLengths() {
  static const QHash<QString, int> lengths = {
      {"AD", 24}, {"AL", 28}, {"AT", 20}, {"BA", 20}, {"BE", 16}, {"BG", 22}, {"CH", 21},
      {"CY", 28}, {"CZ", 24}, {"DE", 22}, {"DK", 18}, {"EE", 20}, {"ES", 24}, {"FI", 18},
      {"FO", 18}, {"FR", 27}, {"GB", 22}, {"GE", 22}, {"GI", 23}, {"GL", 18}, {"GR", 27},
      {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IL", 23}, {"IS", 26}, {"IT", 27}, {"KZ", 20},
      {"LB", 28}, {"LI", 21}, {"LT", 20}, {"LU", 20}, {"LV", 21}, {"MC", 27}, {"ME", 22},
      {"MK", 19}, {"MT", 31}, {"MU", 30}, {"NL", 18}, {"NO", 15}, {"PL", 28}, {"PT", 25},
      {"RO", 24}, {"RS", 22}, {"SA", 24}, {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27},
      {"TN", 24}, {"TR", 26},
  };
  return lengths;
}

// Covers spaces, line breaks and invisible format characters that come along with pasted text.
// Hyphens and other punctuation stay in and later fail the format check.
bool isRemovable(QChar c) {
  if (c.isSpace()) return true;
  const QChar::Category category = c.category();
  return category == QChar::Other_Control || category == QChar::Other_Format;
}

// A letter's number: its character code in lower case minus 87 (a = 10 … z = 35).
QString letterNumber(QChar letter) { return QString::number(int(letter.toLower().unicode()) - 87); }

inline bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

bool isGerman(const QString& iban) { return iban.left(2).toUpper() == QLatin1StringView("DE"); }

}  // namespace

QString KvIBANChecker::filteredString(const QString& iban) {
  QString filtered;
  filtered.reserve(iban.size());
  for (QChar c : iban)
    if (!isRemovable(c)) filtered.append(c);
  return filtered;
}

QMap<QString, QString> KvIBANChecker::ibanParts(const QString& iban) {
  QMap<QString, QString> parts;
  // Callers read the empty map as failure. Exactly four characters still give a map, with an empty
  // account identifier.
  if (iban.size() < 4) return parts;
  parts.insert(kCountryCodeKey, iban.left(2));
  parts.insert(kCheckSumKey, iban.mid(2, 2));
  parts.insert(kAccountIdentifierKey, iban.mid(4));
  return parts;
}

bool KvIBANChecker::isValidIBANLengthForCountryCode(const QString& iban,
                                                    const QString& countryCode) {
  const qsizetype length = iban.size();
  if (length < kMinimumLength || length > kMaximumLength) return false;
  const auto registered = ibanLengths().constFind(countryCode.toUpper());
  // A country missing from the table is not refused: any length from 5 to 34 passes for it.
  return registered == ibanLengths().constEnd() || *registered == length;
}

bool KvIBANChecker::isValidIBANFormat(const QString& iban) {
  const QMap<QString, QString> parts = ibanParts(iban);
  if (parts.isEmpty()) return false;
  if (!isValidIBANLengthForCountryCode(iban, parts.value(kCountryCodeKey))) return false;
  for (QChar c : parts.value(kCountryCodeKey))
    if (!c.isLetter()) return false;
  for (QChar c : parts.value(kCheckSumKey))
    if (!c.isDigit()) return false;
  for (QChar c : parts.value(kAccountIdentifierKey))
    if (!c.isLetter() && !c.isDigit()) return false;
  return true;
}

// Moves the first four characters to the end and replaces letters by numbers: DE12AB3 becomes 10
// 11 3, then 13 14, then 12, so 10113131412.
QString KvIBANChecker::convertIBAN(const QString& iban) {
  const QMap<QString, QString> parts = ibanParts(iban);
  if (parts.isEmpty()) return QString();
  QString converted;
  for (QChar c : parts.value(kAccountIdentifierKey))
    converted += c.isLetter() ? letterNumber(c) : QString(c);
  for (QChar c : parts.value(kCountryCodeKey)) converted += letterNumber(c);
  converted += parts.value(kCheckSumKey);
  return converted;
}

// The converted number is too long for an integer type, so the remainder is carried along digit by
// digit and stays below 97. For 195 the first pair gives 19, then 19 × 10 + 5 = 195 leaves 1,
// which is valid.
bool KvIBANChecker::isValidModuloValue(const QString& digits) {
  if (digits.size() < 2) return false;
  // The first pair is read as one number, up to its first non-digit.
  int value = 0;
  for (int i = 0; i < 2 && isAsciiDigit(digits[i]); ++i)
    value = value * 10 + (digits[i].unicode() - u'0');
  value %= 97;
  for (qsizetype i = 2; i < digits.size(); ++i) {
    const int digit = isAsciiDigit(digits[i]) ? digits[i].unicode() - u'0' : 0;
    value = (value * 10 + digit) % 97;
  }
  return value == 1;
}

bool KvIBANChecker::isValidIBAN(const QString& iban) {
  const QString filtered = filteredString(iban);
  if (!isValidIBANFormat(filtered)) return false;
  return isValidModuloValue(convertIBAN(filtered));
}

// An empty IBAN counts as valid, so an unfilled field raises no warning.
bool KvIBANChecker::isIBANValidError(const QString& iban, KvErrorPtr* error) {
  if (iban.isEmpty() || isValidIBAN(iban)) return true;
  if (error) {
    const QString format = kvp::Localization::localizedStringOrEmpty(
        QStringLiteral("_CONTACT_WARNING_INVALID_IBAN"), QStringLiteral("KvCoreLocalizable"));
    // The text shows the IBAN as entered, not the stripped form. Without a placeholder, arg()
    // would only log a warning, so such a text is used unchanged.
    const QString title = format.contains(QLatin1StringView("%1")) ? format.arg(iban) : format;
    KvError::chainError(error, KvError::warningWithTitleDescription(title, QString()));
  }
  return false;
}

QString KvIBANChecker::ibanCountryStringFromIBAN(const QString& iban) {
  if (iban.size() < 3) return QString();
  return iban.left(2);
}

QString KvIBANChecker::bankIDFromIBAN(const QString& iban) {
  // The bank code fills positions 4 to 11, so at least 12 characters are needed; an incomplete
  // IBAN will do.
  if (iban.size() <= 11 || !isGerman(iban)) return QString();
  return iban.mid(4, 8);
}

QString KvIBANChecker::accountIDFromIBAN(const QString& iban) {
  // A German IBAN has 4 + 8 + 10 = 22 characters; anything shorter would give a truncated account
  // number.
  if (iban.size() <= 21 || !isGerman(iban)) return QString();
  return iban.mid(12, 10);
}
