#pragma once

#include <QtCore/QChar>
#include <QtCore/QStringView>

#include <array>
#include <string_view>

// The characters that typeset texts and keyboards use in amounts in place of the ASCII ones:
// every reader of amounts, typed or imported, treats them alike.
namespace KvCAmountCharacters {

// The minus sign, the en dash and the figure dash: typeset statements and some keyboard
// layouts write a minus with them.
inline bool isMinusSign(QChar c) {
  return c == u'-' || c == u'\u2212' || c == u'\u2013' || c == u'\u2012';
}

// The apostrophe, the right single quotation mark and the modifier letter apostrophe: Swiss
// texts group thousands with any of them ("1’234.50").
inline bool isApostrophe(QChar c) { return c == u'\'' || c == u'\u2019' || c == u'\u02BC'; }

// The blanks around and inside amounts: the space and the tab, and the no-break, narrow
// no-break, thin and figure spaces typeset texts group digits with ("1 234,56"); every Unicode
// space separator and line break counts. Readers skip them; where they group, they group alike.
inline bool isBlank(QChar c) { return c.isSpace(); }

// The ASCII form of `c` where it is one of the characters above, else `c`.
inline QChar plain(QChar c) {
  if (isMinusSign(c)) return u'-';
  if (isApostrophe(c)) return u'\'';
  return c;
}

// Currency words written with their own abbreviation point beside an amount ("Fr. 12.50",
// "12.50 Fr.", "SFr. 1'234.50", "Rp. 5", "kr. 12,50"), compared without regard to case: the
// point is the word's, never the amount's decimal separator. The words stand for the currency
// only; the amount reads at its value.
inline constexpr std::array<std::u16string_view, 6> kCurrencyWords = {u"Fr", u"SFr", u"Rp",
                                                                      u"kr", u"Dkr", u"Skr"};

// The length of the currency word with its point that begins at `i` (a word of its own: no
// letter before it, its point after it), else 0.
inline qsizetype currencyWordLengthAt(QStringView text, qsizetype i) {
  if (i < 0 || i >= text.size() || (i > 0 && text[i - 1].isLetter())) return 0;
  for (const std::u16string_view word : kCurrencyWords) {
    const auto length = qsizetype(word.size());
    if (i + length < text.size() && text[i + length] == u'.' &&
        text.sliced(i, length).compare(QStringView(word), Qt::CaseInsensitive) == 0)
      return length + 1;
  }
  return 0;
}

// The length of the currency word with its point that ends just before `end`, else 0.
inline qsizetype currencyWordLengthBefore(QStringView text, qsizetype end) {
  if (end <= 0 || end > text.size() || text[end - 1] != u'.') return 0;
  qsizetype begin = end - 1;
  while (begin > 0 && text[begin - 1].isLetter()) --begin;
  return currencyWordLengthAt(text, begin) == end - begin ? end - begin : 0;
}

}  // namespace KvCAmountCharacters
