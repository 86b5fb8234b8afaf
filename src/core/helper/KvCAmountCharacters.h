#pragma once

#include <QtCore/QChar>
#include <QtCore/QStringView>

#include <algorithm>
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

// A letter of a word: a letter that is no apostrophe. The modifier letter apostrophe is a letter
// to Unicode but groups digits as the other apostrophes do, so "21ʼRp." and "21'Rp." read alike.
inline bool isWordLetter(QChar c) { return c.isLetter() && !isApostrophe(c); }

// The currency words the readers of amounts know, compared without regard to case (the one-letter
// ones "c" and "p" only as written: "C" and "P" mark credits and the like).
//
// Some are written with their own abbreviation point beside an amount ("Fr. 12.50", "12.50 Fr.",
// "SFr. 1'234.50", "Rp. 5", "kr. 12,50"): the point is the word's, never the amount's decimal
// separator.
//
// The words of a hundredth part (Rappen, cents, öre, pence, kopecks) read the number beside them
// in hundredths: "12 Rp", "Rp. 12", "12 ct", "12¢" are 0.12, never 12. The number must then be
// whole, and nothing else may name a currency beside it: "12.50 Rp", "0,5 ct", "Fr 12 Rp",
// "€ 50 ct" and "12 Rp CHF" have no reading that surely keeps the money the text means, so they
// are refused as a whole rather than read one way or the other. Each number of an expression
// has its own words: "Fr. 12 + 50 Rp" is 12.50. The other words stand for the currency only; the
// amount reads at its value.
struct CurrencyWord {
  std::u16string_view word;
  bool pointed;    // written with its own abbreviation point
  bool hundredth;  // names a hundredth part of a currency
};
inline constexpr std::array<CurrencyWord, 25> kCurrencyWords = {{
    {u"Fr", true, false},       {u"SFr", true, false},      {u"kr", true, false},
    {u"Dkr", true, false},      {u"Skr", true, false},      {u"Rp", true, true},
    {u"Rappen", false, true},   {u"ct", true, true},        {u"cts", true, true},
    {u"cent", false, true},     {u"cents", false, true},    {u"centime", false, true},
    {u"centimes", false, true}, {u"c", false, true},        {u"\u00A2", false, true},
    {u"\u00F6re", false, true}, {u"\u00F8re", false, true}, {u"p", false, true},
    {u"pence", false, true},    {u"penny", false, true},    {u"kop", true, true},
    {u"Pf", true, true},        {u"Pfennig", false, true},  {u"Pfennige", false, true},
    {u"Groschen", false, true},
}};

// Whether `text` is the word `word` as the table compares it.
inline bool isWord(QStringView text, const CurrencyWord& word) {
  const QStringView spelled(word.word);
  if (text.size() != spelled.size()) return false;
  return text.compare(spelled, spelled.size() == 1 ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

// The length of the currency word with its point that begins at `i` (a word of its own: no
// letter before it, its point after it), else 0.
inline qsizetype currencyWordLengthAt(QStringView text, qsizetype i) {
  if (i < 0 || i >= text.size() || (i > 0 && isWordLetter(text[i - 1]))) return 0;
  for (const CurrencyWord& word : kCurrencyWords) {
    const auto length = qsizetype(word.word.size());
    if (word.pointed && i + length < text.size() && text[i + length] == u'.' &&
        isWord(text.sliced(i, length), word))
      return length + 1;
  }
  return 0;
}

// The length of the currency word with its point that ends just before `end`, else 0.
inline qsizetype currencyWordLengthBefore(QStringView text, qsizetype end) {
  if (end <= 0 || end > text.size() || text[end - 1] != u'.') return 0;
  qsizetype begin = end - 1;
  while (begin > 0 && isWordLetter(text[begin - 1])) --begin;
  return currencyWordLengthAt(text, begin) == end - begin ? end - begin : 0;
}

// What the words around one number say of its unit.
enum class Unit {
  Whole,       // no word of a hundredth part: the number reads at its value
  Hundredths,  // a word of a hundredth part alone: the number reads in hundredths
  Refused,     // a word of a hundredth part beside another currency word, sign or code
};

// The unit named by `around`, the text around one number (what stands before and after its
// digits, either side of the sign): its words, currency signs and codes. Letters of other words
// (a debit mark) name none.
inline Unit unitOf(QStringView around) {
  int hundredths = 0;
  int others = 0;
  for (qsizetype i = 0; i < around.size();) {
    const QChar c = around[i];
    if (c == u'\u00A2') {
      ++hundredths;
      ++i;
      continue;
    }
    if (c.category() == QChar::Symbol_Currency) {
      ++others;
      ++i;
      continue;
    }
    if (!isWordLetter(c)) {
      ++i;
      continue;
    }
    qsizetype end = i;
    while (end < around.size() && isWordLetter(around[end])) ++end;
    const QStringView word = around.sliced(i, end - i);
    i = end;
    const auto known = std::find_if(kCurrencyWords.begin(), kCurrencyWords.end(),
                                    [word](const CurrencyWord& w) { return isWord(word, w); });
    if (known != kCurrencyWords.end()) {
      ++(known->hundredth ? hundredths : others);
      continue;
    }
    // A currency code: three capitals standing as a word of their own.
    if (word.size() == 3 &&
        std::all_of(word.begin(), word.end(), [](QChar l) { return l >= u'A' && l <= u'Z'; }))
      ++others;
  }
  if (hundredths == 0) return Unit::Whole;
  return hundredths == 1 && others == 0 ? Unit::Hundredths : Unit::Refused;
}

}  // namespace KvCAmountCharacters
