/*
 * Maps texts to the DTAUS character set and back, one UTF-16 unit at a time. Encoding replaces
 * what it cannot express with a star, while filtering drops it; decoding and filtering refuse a
 * text outside ISO Latin-1 with a null string. isValidString is built on the filter, so it judges
 * the readable form with real umlauts and not the encoded one.
 */
#include "KvDTAUSConverter.h"

#include "KvHBCICharacters.h"

namespace {

// The brackets, backslash and tilde are left out on purpose of this set: in an input they become a
// star, so they cannot come back as umlauts when decoded.
bool isPlainSetCharacter(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') ||
         QStringView(u" .,&-+*%/$").contains(QChar(c));
}

}  // namespace

QString KvDTAUSConverter::stringToDTAUS(const QString& text) {
  static const QString kFoldA = QStringLiteral("áàâæãåāÀÁÂÆÃÅĀ");
  static const QString kFoldU = QStringLiteral("ûùúūÛÙÚŪ");
  static const QString kFoldO = QStringLiteral("ôòóõœøōÔÒÓÕŒØŌ");
  static const QString kFoldE = QStringLiteral("éèêëėÉÈÊËĖ");
  QString result;
  result.reserve(text.size());
  // The length never changes, as æ also gives a single A: "Müller" becomes "M]LLER". A character
  // made of two UTF-16 units becomes two stars.
  for (const QChar qc : text) {
    const char16_t c = qc.unicode();
    char16_t out = u'*';
    if (c >= u'a' && c <= u'z')
      out = static_cast<char16_t>(c - u'a' + u'A');
    else if (c == u'Ä' || c == u'ä')
      out = u'[';
    else if (c == u'Ö' || c == u'ö')
      out = u'\\';
    else if (c == u'Ü' || c == u'ü')
      out = u']';
    else if (c == u'ß')
      out = u'~';
    else if (isPlainSetCharacter(c))
      out = c;
    else if (kFoldA.contains(qc))
      out = u'A';
    else if (kFoldU.contains(qc))
      out = u'U';
    else if (kFoldO.contains(qc))
      out = u'O';
    else if (kFoldE.contains(qc))
      out = u'E';
    result.append(QChar(out));
  }
  return result;
}

QString KvDTAUSConverter::dtausToString(const QString& text) {
  if (!KvHBCICharacters::isLatin1(text)) return QString();
  // Null is the answer for a refused text, so a null input that gets this far is made empty
  // instead.
  QString result = text.isNull() ? QString(QLatin1String("")) : text;
  for (QChar& c : result) {
    switch (c.unicode()) {
      case u'[':
        c = QChar(u'Ä');
        break;
      case u'\\':
        c = QChar(u'Ö');
        break;
      case u']':
        c = QChar(u'Ü');
        break;
      case u'~':
        c = QChar(u'ß');
        break;
      default:
        break;
    }
  }
  return result;
}

QString KvDTAUSConverter::stringToValidDtausString(const QString& text) {
  return dtausToString(stringToDTAUS(text));
}

QString KvDTAUSConverter::filterInvalidChars(const QString& text) {
  if (!KvHBCICharacters::isLatin1(text)) return QString();
  QString result(QLatin1String(""));
  result.reserve(text.size());
  for (const QChar qc : text) {
    const char16_t c = qc.unicode();
    if (c >= u'a' && c <= u'z')
      result.append(QChar(static_cast<char16_t>(c - u'a' + u'A')));
    else if (isPlainSetCharacter(c) || QStringView(u"ÄÖÜäöüß").contains(qc))
      result.append(qc);
  }
  return result;
}

bool KvDTAUSConverter::isValidString(const QString& text) {
  const QString filtered = filterInvalidChars(text);
  // QString treats null and empty as equal, so a refusal needs its own test. "abc" is not valid
  // because the filter returns "ABC".
  return !filtered.isNull() && filtered == text;
}
