#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>

// Text replacements shared by the transaction-list printout and the payment orders. Texts are
// handled as UTF-16 code units.
class KvCNSStringAdditions {
 public:
  // A copy of `text` with every character of `characters` replaced by `replacement`; `text`
  // itself when there is no set or the replacement is a null text.
  static QString stringByReplacingOccurrencesOfCharactersWithString(
      const QString& text, const QSet<char16_t>* characters, const QString& replacement);
  // The same with the line breaks (U+000A…U+000D, U+0085, U+2028, U+2029).
  static QString stringByReplacingNewLineCharactersWithString(const QString& text,
                                                              const QString& replacement);
  // National and accented letters replaced by plain ASCII (é → e, Ø → O, …), the at sign by
  // "(at)" or, without length changes, a blank; with `includeUmlauts` also ä → ae (a), ß → ss
  // (s) and the like.
  static QString stringByReplacingSpecialLanguageCharactersAllowingLengthChangeIncludeUmlauts(
      const QString& text, bool allowLengthChange, bool includeUmlauts);
};
