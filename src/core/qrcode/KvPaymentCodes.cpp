#include "KvPaymentCodes.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(const QByteArray& name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(name.constData(), &status));
  if (U_FAILURE(status)) return nullptr;
  // Stop at the first character the set cannot hold, so the caller can tell which one.
  status = U_ZERO_ERROR;
  // ICU's default callback would write a substitute character and report success, so roundTrip
  // could not see the loss.
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
  return converter;
}

// The text through the bytes of the converter and back; nullopt when a character cannot be
// represented.
std::optional<QString> roundTrip(UConverter* converter, const QString& text) {
  const auto* source = reinterpret_cast<const UChar*>(text.utf16());
  UErrorCode status = U_ZERO_ERROR;
  // With no buffer this call only counts the bytes: overflow is the expected status, while a
  // character the set lacks already fails here.
  const int32_t needed = ucnv_fromUChars(converter, nullptr, 0, source, text.size(), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  QByteArray bytes(needed, Qt::Uninitialized);
  status = U_ZERO_ERROR;
  ucnv_fromUChars(converter, bytes.data(), bytes.size(), source, text.size(), &status);
  if (U_FAILURE(status)) return std::nullopt;
  // Room for two UTF-16 units per byte and a NUL, cut to the real length below: "ü" in UTF-8 is 2
  // bytes, gets 5 units and keeps 1.
  QString back(bytes.size() * 2 + 1, Qt::Uninitialized);
  status = U_ZERO_ERROR;
  const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(back.data()),
                                       back.size(), bytes.constData(), bytes.size(), &status);
  if (U_FAILURE(status)) return std::nullopt;
  back.truncate(length);
  return back;
}

// An LF at the very end adds an empty last line, so eleven lines that each end in LF come out as
// twelve.
QStringList giroCodeLines(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  return lines;
}

// Percent escapes replaced, read as UTF-8; a text with an escape that is no pair of hex digits
// or no valid UTF-8 stays as it came.
QString percentDecoded(const QString& text) {
  static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
  if (badEscape.match(text).hasMatch()) return text;
  const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
  const QString decoded = QString::fromUtf8(bytes);
  // Bytes that are no valid UTF-8 decode to U+FFFD and no longer match when encoded again: "%FF"
  // stays "%FF", while "%C3%BC" becomes "ü".
  if (decoded.toUtf8() != bytes) return text;
  return decoded;
}

}  // namespace

bool KvPaymentCodes::isGiroCodeString(const QString& text) {
  if (text.isNull()) return false;
  const QStringList lines = giroCodeLines(text);
  return !lines.isEmpty() && lines.first().toLower() == QLatin1String("bcd");
}

QByteArray KvPaymentCodes::stringEncodingForEncodingIdentifier(const QString& identifier) {
  bool ok = false;
  const int code = identifier.trimmed().toInt(&ok);
  switch (ok ? code : 0) {
    case 2:
      return QByteArrayLiteral("ISO-8859-1");
    case 3:
      return QByteArrayLiteral("ISO-8859-2");
    case 4:
      return QByteArrayLiteral("ISO-8859-4");
    case 5:
      return QByteArrayLiteral("ISO-8859-5");
    case 6:
      return QByteArrayLiteral("ISO-8859-7");
    case 7:
      return QByteArrayLiteral("ISO-8859-10");
    case 8:
      return QByteArrayLiteral("ISO-8859-15");
    default:
      return QByteArrayLiteral("UTF-8");
  }
}

QString KvPaymentCodes::stringFromStringWithEncoding(const QString& text,
                                                     const QByteArray& encoding) {
  if (text.isNull()) return QString();
  const Converter converter = openConverter(encoding);
  if (!converter) return text;
  // Representable text is done in one pass; only a failure takes the slower loop. With ISO-8859-1,
  // "5 €" fails here and comes out as "5 " followed by U+FFFD.
  if (const std::optional<QString> whole = roundTrip(converter.get(), text)) return *whole;
  // Some character cannot be held: convert one code point at a time.
  QString result;
  for (int i = 0; i < text.size();) {
    // A surrogate pair is one piece, so an emoji the set lacks becomes one U+FFFD and not two.
    const int width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString piece = text.mid(i, width);
    ucnv_reset(converter.get());
    const std::optional<QString> back = roundTrip(converter.get(), piece);
    result += back ? *back : QString(QChar(QChar::ReplacementCharacter));
    i += width;
  }
  return result;
}

std::optional<QVariantMap> KvPaymentCodes::giroCodeInformationDictionaryFromString(
    const QString& text) {
  if (text.isNull() || text.toUtf8().size() > kMaximumTextBytes) return std::nullopt;
  QStringList lines = giroCodeLines(text);
  // The lower bound covers the lines up to the reference, and the padding below makes index 11
  // valid.
  if (lines.size() < 10 || lines.size() > 12) return std::nullopt;
  while (lines.size() < 12) lines << QString();

  const QByteArray encoding = stringEncodingForEncodingIdentifier(lines.at(2));
  const QString& version = lines.at(1);
  if (lines.at(0) != QLatin1String("BCD") || version.size() != 3 ||
      lines.at(3) != QLatin1String("SCT"))
    return std::nullopt;

  // The text is already Unicode; the conversion only replaces what the named set cannot hold.
  // Captures lines and encoding by reference, so neither may change from here on.
  auto converted = [&](int index) {
    const QString& line = lines.at(index);
    return line.isEmpty() ? QString() : stringFromStringWithEncoding(line, encoding);
  };
  const QString bic = converted(4);
  const QString name = converted(5);
  const QString iban = converted(6);
  // Version 002 makes the BIC optional; every other version needs it.
  const bool bicOptional = version == QLatin1String("002");
  if (name.isEmpty() || iban.isEmpty() || (bic.isEmpty() && !bicOptional)) return std::nullopt;

  QString amount;
  const QString amountLine = converted(7);
  if (!amountLine.isEmpty()) {
    // Euro is the only currency of a credit transfer code; another currency would offer a
    // payment of a different sum.
    static const QRegularExpression amountPattern(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,2})?$"));
    if (!amountLine.startsWith(QLatin1String("EUR"))) return std::nullopt;
    // From "EUR12.50" stays "12.50". A bare "EUR" passes as no amount, while "EUR12,50" and
    // "EUR1.234" are refused.
    amount = amountLine.mid(3);
    if (!amount.isEmpty() && !amountPattern.match(amount).hasMatch()) return std::nullopt;
  }
  const QString businessCode = converted(8);
  const QString reference = converted(9);
  const QString purpose = reference.isEmpty() ? converted(10) : QString();
  const QString hint = converted(11);

  QVariantMap dictionary;
  dictionary.insert(QLatin1String(kGiroCode), true);
  if (!bic.isEmpty()) dictionary.insert(QStringLiteral("BIC"), bic);
  dictionary.insert(QStringLiteral("IBAN"), iban);
  dictionary.insert(QStringLiteral("Receiver"), name);
  if (!amount.isEmpty()) {
    dictionary.insert(QStringLiteral("Amount"), amount);
    dictionary.insert(QStringLiteral("Currency"), QStringLiteral("EUR"));
  }
  if (!businessCode.isEmpty()) dictionary.insert(QStringLiteral("BusinessCode"), businessCode);
  if (!reference.isEmpty())
    dictionary.insert(QStringLiteral("PaymentReference"), reference);
  else if (!purpose.isEmpty())
    dictionary.insert(QStringLiteral("UsagePurpose"), purpose);
  if (!hint.isEmpty()) dictionary.insert(QStringLiteral("UserHint"), hint);
  return dictionary;
}

std::optional<QVariantMap> KvPaymentCodes::urlInformationDictionaryFromString(const QString& text) {
  if (text.isEmpty() || text.toUtf8().size() > kMaximumTextBytes) return std::nullopt;
  const QUrl url(text, QUrl::TolerantMode);
  // A text such as "mailto:a@b" has a scheme but no host and is no payment URL here.
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return std::nullopt;
  // Scheme and host as written: the parser folds their case.
  const int schemeEnd = text.indexOf(QLatin1Char(':'));
  QString scheme = text.left(schemeEnd);
  QString host = url.host();
  if (text.mid(schemeEnd, 3) == QLatin1String("://")) {
    const int hostStart = schemeEnd + 3;
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    int hostEnd = text.indexOf(authorityEnd, hostStart);
    if (hostEnd < 0) hostEnd = text.size();
    QString authority = text.mid(hostStart, hostEnd - hostStart);
    // Drops a user part before "@"; without one lastIndexOf gives -1 and the whole authority is
    // kept.
    authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    if (authority.compare(host, Qt::CaseInsensitive) == 0) host = authority;
  }

  QVariantMap dictionary;
  dictionary.insert(QLatin1String(kURLScheme), scheme);
  dictionary.insert(QLatin1String(kURLHost), host);
  // Split first and decode afterwards, so an escaped "&" or "=" stays inside its value.
  const int queryStart = text.indexOf(QLatin1Char('?'));
  if (queryStart < 0) return dictionary;
  QString query = text.mid(queryStart + 1);
  const int fragment = query.indexOf(QLatin1Char('#'));
  if (fragment >= 0) query.truncate(fragment);
  const QStringList parts = query.split(QLatin1Char('&'));
  for (const QString& part : parts) {
    const QStringList pieces = part.split(QLatin1Char('='));
    if (pieces.size() < 2) continue;
    // A part such as "a=" is kept with an empty value, and when a key comes twice the later one
    // wins. "name=A%26B" gives "A&B".
    dictionary.insert(percentDecoded(pieces.at(0)), percentDecoded(pieces.at(1)));
  }
  return dictionary;
}

QVariantMap KvPaymentCodes::resultDictionaryForString(
    const QString& text, const std::optional<QVariantMap>& urlDictionary) {
  // This test ignores case but the reading wants "BCD" exactly, so "bcd" ends in an empty
  // dictionary and does not fall through to the URL.
  if (isGiroCodeString(text)) {
    std::optional<QVariantMap> giroCode = giroCodeInformationDictionaryFromString(text);
    if (!giroCode) return QVariantMap();
    giroCode->insert(QLatin1String(kIsGiroCode), true);
    return *giroCode;
  }
  if (urlDictionary) {
    QVariantMap result = *urlDictionary;
    result.insert(QLatin1String(kIsPaymentCode), true);
    return result;
  }
  QVariantMap result;
  result.insert(QLatin1String(kIsPaymentCode), false);
  return result;
}
