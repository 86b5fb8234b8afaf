#pragma once

#include <QtCore/QChar>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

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

// The ISO code and the symbol of one currency of the currency table.
struct CurrencyMark {
  QString isoCode;
  QString symbol;
};

// The currency an amount lands in (the account of a field, the target account of an import):
// its ISO code and its symbol as the currency table writes them. Empty where the reader knows
// no currency (a rate, a share quantity, a search). `marks` are the codes and symbols of every
// currency of the table, given where the landing currency is one of it: a sign or code beside
// an amount that only another currency has is then told from the landing currency's own.
struct LandingCurrency {
  QString isoCode;
  QString symbol;
  std::shared_ptr<const std::vector<CurrencyMark>> marks = {};
  bool known() const { return !isoCode.isEmpty(); }
};

// The currency words the readers of amounts know, compared without regard to case (the one-letter
// ones "c" and "p" only as written: "C" and "P" mark credits and the like), each with the
// currencies it belongs to (ISO codes, blank-separated).
//
// Some are written with their own abbreviation point beside an amount ("Fr. 12.50", "12.50 Fr.",
// "SFr. 1'234.50", "Rp. 5", "kr. 12,50"): the point is the word's, never the amount's decimal
// separator.
//
// A word is read against the currency the amount lands in. The symbol or code of that currency
// stands for it, whatever the table says of the word ("Rp" in a rupiah account is rupiah). A word
// of the table that belongs to another currency makes the amount unreadable: "kr 50" in a euro
// account and "12 Rp" in a rupiah account have no reading that surely keeps the money the text
// means. A word of a hundredth part (Rappen, cents, öre, pence, kopecks) of the landing currency
// reads the number beside it in hundredths: "12 Rp", "Rp. 12", "12 ct", "12¢" are 0.12, never 12.
// The number must then be whole, and nothing else may name a currency beside it: "12.50 Rp",
// "0,5 ct", "Fr 12 Rp", "€ 50 ct" and "12 Rp CHF" are refused as a whole rather than read one way
// or the other. Each number of an expression has its own words: "Fr. 12 + 50 Rp" is 12.50. The
// other words stand for the currency only; the amount reads at its value. A reader that knows no
// landing currency takes every word as belonging.
struct CurrencyWord {
  std::u16string_view word;
  bool pointed;    // written with its own abbreviation point
  bool hundredth;  // names a hundredth part of a currency
  std::u16string_view currencies;
};
// Cents, centimes, centavos and céntimos: the currencies whose hundredth is called so, in Swiss
// French the Rappen too ("50 ct.").
inline constexpr std::u16string_view kCentCurrencies =
    u"EUR USD CHF AUD CAD NZD SGD HKD ZAR GYD LKR JMD KES ANG UGX XCD MUR TZS KYD AWG";
inline constexpr std::array<CurrencyWord, 25> kCurrencyWords = {{
    {u"Fr", true, false, u"CHF XAF XPF"},
    {u"SFr", true, false, u"CHF"},
    {u"kr", true, false, u"SEK NOK DKK ISK EEK"},
    {u"Dkr", true, false, u"DKK"},
    {u"Skr", true, false, u"SEK"},
    {u"Rp", true, true, u"CHF"},
    {u"Rappen", false, true, u"CHF"},
    {u"ct", true, true, kCentCurrencies},
    {u"cts", true, true, kCentCurrencies},
    {u"cent", false, true, kCentCurrencies},
    {u"cents", false, true, kCentCurrencies},
    {u"centime", false, true, u"EUR CHF XAF XPF"},
    {u"centimes", false, true, u"EUR CHF XAF XPF"},
    {u"c", false, true, kCentCurrencies},
    {u"\u00A2", false, true, kCentCurrencies},
    {u"\u00F6re", false, true, u"SEK"},
    {u"\u00F8re", false, true, u"NOK DKK"},
    {u"p", false, true, u"GBP"},
    {u"pence", false, true, u"GBP"},
    {u"penny", false, true, u"GBP"},
    {u"kop", true, true, u"RUB UAH BYR"},
    {u"Pf", true, true, u"BAM"},
    {u"Pfennig", false, true, u"BAM"},
    {u"Pfennige", false, true, u"BAM"},
    {u"Groschen", false, true, u"PLN"},
}};

// Whether `text` is the word `word` as the table compares it.
inline bool isWord(QStringView text, QStringView spelled) {
  if (text.size() != spelled.size()) return false;
  return text.compare(spelled, spelled.size() == 1 ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}
inline bool isWord(QStringView text, const CurrencyWord& word) {
  return isWord(text, QStringView(word.word));
}

// Whether the table word belongs to the currency of `isoCode`.
inline bool belongsTo(const CurrencyWord& word, QStringView isoCode) {
  const QStringView codes(word.currencies);
  for (qsizetype i = 0; i + 3 <= codes.size(); i += 4)
    if (codes.sliced(i, 3) == isoCode) return true;
  return false;
}

// The landing currency's symbol as a word of letters ("Rp", "Rs" of "Rs."), else empty: a
// symbol of signs ("$", "€") is told by its characters.
inline QStringView symbolWord(const LandingCurrency& landing) {
  QStringView symbol(landing.symbol);
  if (symbol.endsWith(u'.')) symbol.chop(1);
  if (symbol.isEmpty() || !std::all_of(symbol.begin(), symbol.end(), isWordLetter)) return {};
  return symbol;
}

// Whether `c` is a mark of the landing currency's symbol that is neither a letter nor a currency
// sign ("〒" of the tenge): it stands beside the amount as the symbol's letters and signs do.
inline bool isSymbolMarkOf(QChar c, const LandingCurrency& landing) {
  return c.category() == QChar::Symbol_Other && landing.symbol.contains(c);
}

// What one word beside a number says in an amount landing in `landing`.
enum class WordMeaning {
  None,       // no currency word (a debit mark, a word the readers do not know)
  Currency,   // stands for the landing currency, or for a currency when none is known
  Hundredth,  // names the hundredth part of the landing currency
  Foreign,    // belongs to another currency than the landing one
};

// A symbol without its abbreviation point ("Rs" of "Rs.").
inline QStringView withoutPoint(QStringView symbol) {
  if (symbol.size() > 1 && symbol.endsWith(u'.')) symbol.chop(1);
  return symbol;
}

// What `word` says as a code or symbol of the currency table, landing in a currency of the
// table: Currency where it is the landing currency's own (alone or shared with others), Foreign
// where it is only other currencies', None where it is no currency's or the marks are unknown.
// A symbol of one letter ("R", "S", "L") is no mark of its own: the same letter marks debits
// and credits ("12,50 S") and abbreviates words, so it cannot surely name a currency.
inline WordMeaning meaningOfMark(QStringView word, const LandingCurrency& landing) {
  if (!landing.known() || !landing.marks) return WordMeaning::None;
  bool others = false;
  for (const CurrencyMark& mark : *landing.marks) {
    const QStringView symbol = withoutPoint(mark.symbol);
    const bool isSymbol = !(symbol.size() == 1 && symbol[0].isLetter()) && word == symbol;
    if (word != QStringView(mark.isoCode) && !isSymbol) continue;
    if (mark.isoCode == landing.isoCode) return WordMeaning::Currency;
    others = true;
  }
  return others ? WordMeaning::Foreign : WordMeaning::None;
}

// What one currency sign ("$", "€") says landing in `landing`: a sign of the landing currency's
// symbol stands for it ("$" in a Canadian dollar account, whose symbol is "C$"); a sign only
// symbols of other currencies have is Foreign; a sign no symbol of the table has stands for a
// currency, as where no landing currency is known.
inline WordMeaning meaningOfSign(QChar sign, const LandingCurrency& landing) {
  if (!landing.known() || !landing.marks || landing.symbol.contains(sign))
    return WordMeaning::Currency;
  const bool others =
      std::any_of(landing.marks->begin(), landing.marks->end(),
                  [sign](const CurrencyMark& mark) { return mark.symbol.contains(sign); });
  return others ? WordMeaning::Foreign : WordMeaning::Currency;
}

// The one place that decides what a word beside an amount means.
inline WordMeaning meaningOfWord(QStringView word, const LandingCurrency& landing) {
  if (landing.known()) {
    if (word == QStringView(landing.isoCode)) return WordMeaning::Currency;
    if (const QStringView symbol = symbolWord(landing); !symbol.isEmpty() && isWord(word, symbol))
      return WordMeaning::Currency;
    // A symbol of signs and letters ("C$", "Mex$", "GH₵") as the table writes it.
    if (const QStringView symbol = withoutPoint(landing.symbol);
        symbol.size() > 1 && word.compare(symbol, Qt::CaseInsensitive) == 0)
      return WordMeaning::Currency;
  }
  const auto known = std::find_if(kCurrencyWords.begin(), kCurrencyWords.end(),
                                  [word](const CurrencyWord& w) { return isWord(word, w); });
  if (known != kCurrencyWords.end()) {
    if (landing.known() && !belongsTo(*known, landing.isoCode)) return WordMeaning::Foreign;
    return known->hundredth ? WordMeaning::Hundredth : WordMeaning::Currency;
  }
  if (const WordMeaning mark = meaningOfMark(word, landing); mark != WordMeaning::None) return mark;
  // A currency code: three capitals standing as a word of their own.
  if (word.size() == 3 &&
      std::all_of(word.begin(), word.end(), [](QChar l) { return l >= u'A' && l <= u'Z'; }))
    return WordMeaning::Currency;
  return WordMeaning::None;
}

// The length of the currency word with its point that begins at `i` (a word of its own: no
// letter before it, its point after it), else 0. The landing currency's symbol with its point
// ("Rs.", "Din.") counts as such a word.
inline qsizetype currencyWordLengthAt(QStringView text, qsizetype i,
                                      const LandingCurrency& landing = {}) {
  if (i < 0 || i >= text.size() || (i > 0 && isWordLetter(text[i - 1]))) return 0;
  // The landing currency's symbol as written, whatever it holds ("Rs.", "S$", "GH\u20B5"): the
  // "S" of "5000 S$" is no debit mark. A symbol of letters may have an abbreviation point of its
  // own beside it ("Bs. 5000").
  if (landing.symbol.size() > 1 && text.sliced(i).startsWith(landing.symbol, Qt::CaseInsensitive) &&
      (i + landing.symbol.size() == text.size() ||
       !isWordLetter(text[i + landing.symbol.size()]))) {
    const qsizetype length = landing.symbol.size();
    if (!landing.symbol.endsWith(u'.') && !symbolWord(landing).isEmpty() &&
        i + length < text.size() && text[i + length] == u'.')
      return length + 1;
    return length;
  }
  for (const CurrencyWord& word : kCurrencyWords) {
    const auto length = qsizetype(word.word.size());
    if (word.pointed && i + length < text.size() && text[i + length] == u'.' &&
        isWord(text.sliced(i, length), word))
      return length + 1;
  }
  return 0;
}

// The length of the currency word with its point that ends just before `end`, else 0.
inline qsizetype currencyWordLengthBefore(QStringView text, qsizetype end,
                                          const LandingCurrency& landing = {}) {
  if (end <= 0 || end > text.size() || text[end - 1] != u'.') return 0;
  for (qsizetype begin = end - 1; begin >= 0; --begin) {
    if (currencyWordLengthAt(text, begin, landing) == end - begin) return end - begin;
    if (!isWordLetter(text[begin]) && text[begin] != u'.') break;
  }
  return 0;
}

// What the words around one number say of its unit.
enum class Unit {
  Whole,       // no word of a hundredth part: the number reads at its value
  Hundredths,  // a word of a hundredth part alone: the number reads in hundredths
  Refused,     // a word of a hundredth part beside another currency word, sign or code
  Foreign,     // a word of another currency than the landing one
};

// The unit named by `around`, the text around one number (what stands before and after its
// digits, either side of the sign), landing in `landing`: its words, currency signs and codes.
// Letters of other words (a debit mark) name none.
inline Unit unitOf(QStringView around, const LandingCurrency& landing = {}) {
  int hundredths = 0;
  int others = 0;
  bool foreign = false;
  auto count = [&](WordMeaning meaning) {
    if (meaning == WordMeaning::Foreign) foreign = true;
    if (meaning == WordMeaning::Hundredth) ++hundredths;
    if (meaning == WordMeaning::Currency) ++others;
  };
  auto isSign = [](QChar c) { return c.category() == QChar::Symbol_Currency; };
  // One word or sign on its own: letters as a word, "\u00A2" as the word it is, a sign by itself.
  auto countPart = [&](QStringView part) {
    if (part.size() == 1 && isSign(part[0]) && part[0] != u'\u00A2')
      count(meaningOfSign(part[0], landing));
    else
      count(meaningOfWord(part, landing));
  };
  for (qsizetype i = 0; i < around.size();) {
    if (!isWordLetter(around[i]) && !isSign(around[i])) {
      ++i;
      continue;
    }
    // Letters and signs written together: a symbol of the table as a whole ("C$", "R$"), else
    // each word and sign of it.
    qsizetype end = i;
    while (end < around.size() && (isWordLetter(around[end]) || isSign(around[end]))) ++end;
    const QStringView run = around.sliced(i, end - i);
    const bool mixed = std::any_of(run.begin(), run.end(), isSign) &&
                       std::any_of(run.begin(), run.end(), isWordLetter);
    if (const WordMeaning whole = meaningOfWord(run, landing);
        mixed && whole != WordMeaning::None) {
      count(whole);
    } else if (mixed || (run.size() > 1 && isSign(run[0]))) {
      for (qsizetype p = 0; p < run.size();) {
        qsizetype q = p + 1;
        if (isWordLetter(run[p]))
          while (q < run.size() && isWordLetter(run[q])) ++q;
        countPart(run.sliced(p, q - p));
        p = q;
      }
    } else {
      countPart(run);
    }
    i = end;
  }
  if (foreign) return Unit::Foreign;
  if (hundredths == 0) return Unit::Whole;
  return hundredths == 1 && others == 0 ? Unit::Hundredths : Unit::Refused;
}

}  // namespace KvCAmountCharacters
