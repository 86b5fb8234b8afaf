#pragma once

#include <QtCore/QChar>
#include <QtCore/QString>
#include <QtCore/QStringList>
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

// One mark of a currency of the currency table beside an amount: its code or symbol, one of
// the signs it is written with in its own country ("Rs.", "S/", "E\u00A3"), a word of its name
// ("Euro", "Dollar") or the name of its hundredth part ("Grosz", "Paisa").
enum class MarkKind {
  Symbol,     // compared as written
  Word,       // a word of the name, compared without regard to case
  Hundredth,  // the name of the hundredth part, compared without regard to case
};
struct CurrencyMark {
  QString isoCode;
  QString symbol;
  MarkKind kind = MarkKind::Symbol;
};

// The currency an amount lands in (the account of a field, the target account of an import):
// its ISO code and its symbol as the currency table writes them. Empty where the reader knows
// no currency (a rate, a share quantity, a search). `marks` are the marks of every currency of
// the table, given where the landing currency is one of it: a sign, code or word beside an
// amount that only another currency has is then told from the landing currency's own.
// `ownForms` are the landing currency's own signs as written where they hold more than letters
// ("Rs.", "S/", "E\u00A3"): the readers take them off whole, their points and strokes too.
// `decimals` is its minor unit: no amount of it has more digits after the decimal point (-1:
// unknown, no limit). `lakhGroups`: its amounts may be grouped in lakhs ("12,34,567.00").
struct LandingCurrency {
  QString isoCode;
  QString symbol;
  std::shared_ptr<const std::vector<CurrencyMark>> marks = {};
  QStringList ownForms = {};
  int decimals = -1;
  bool lakhGroups = false;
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
// symbol of signs ("$", "\u20AC") is told by its characters.
QStringView symbolWord(const LandingCurrency& landing);

// Whether `c` is a mark of the landing currency's symbol that is neither a letter nor a currency
// sign ("\u3012" of the tenge): it stands beside the amount as the symbol's letters and signs do.
bool isSymbolMarkOf(QChar c, const LandingCurrency& landing);

// What one word beside a number says in an amount landing in `landing`.
enum class WordMeaning {
  None,       // no currency word, where no landing currency is known
  Currency,   // stands for the landing currency, or for a currency when none is known
  Hundredth,  // names the hundredth part of the landing currency
  Foreign,    // belongs to another currency than the landing one
  Unknown,    // belongs to no currency of the table: an amount of a known currency holds only
              // what is known to be its own
};

// A symbol without its abbreviation point ("Rs" of "Rs.").
QStringView withoutPoint(QStringView symbol);

// What `word` says as a mark of the currency table, landing in a currency of the table:
// Currency or Hundredth where it is the landing currency's own (alone or shared with others),
// Foreign where it is only other currencies', None where it is no currency's or the marks are
// unknown. A symbol of one letter ("R", "S", "L") is no mark of its own: the same letter marks
// debits and credits ("12,50 S") and abbreviates words, so it cannot surely name a currency.
WordMeaning meaningOfMark(QStringView word, const LandingCurrency& landing);

// What one currency sign ("$", "\u20AC") says landing in `landing`: a sign of the landing
// currency's symbol or own forms stands for it ("$" in a Canadian dollar account, whose symbol is
// "C$"); a sign only other currencies have is Foreign, a sign no currency has Unknown; every sign
// stands for a currency where no landing currency is known.
WordMeaning meaningOfSign(QChar sign, const LandingCurrency& landing);

// The one place that decides what a word beside an amount means. Landing in a known currency,
// the world is closed: a word that is not its own (its code, symbol, local forms, the words of
// its name and of the word table) is Foreign where another currency has it, else Unknown.
WordMeaning meaningOfWord(QStringView word, const LandingCurrency& landing);

// The length of the currency word with its point that begins at `i` (a word of its own: no
// letter before it, its point after it), else 0. The landing currency's symbol and own forms
// as written ("Rs.", "S/", "Din.") count as such words.
qsizetype currencyWordLengthAt(QStringView text, qsizetype i, const LandingCurrency& landing = {});

// The length of the currency word with its point that ends just before `end`, else 0.
qsizetype currencyWordLengthBefore(QStringView text, qsizetype end,
                                   const LandingCurrency& landing = {});

// What the words around one number say of its unit.
enum class Unit {
  Whole,       // no word of a hundredth part: the number reads at its value
  Hundredths,  // a word of a hundredth part alone: the number reads in hundredths
  Refused,     // a word of a hundredth part beside another currency word, sign or code
  Foreign,     // a word, sign or code of another currency than the landing one
  Unknown,     // a word or sign of no currency, beside an amount of a known currency
};

// The unit named by `around`, the text around one number (what stands before and after its
// digits, either side of the sign), landing in `landing`: its words, currency signs and codes.
// Other characters (blanks, points, strokes) name none.
Unit unitOf(QStringView around, const LandingCurrency& landing = {});

// Whether a unit lets the number be read.
inline bool isReadable(Unit unit) { return unit == Unit::Whole || unit == Unit::Hundredths; }

// Whether the group separator at `i` of `text` (up to `end`) groups the digits after it: the
// groups that follow it, each after the same separator, are all of three digits, or with `lakh`
// of two but the last of three ("12,34,567"). "1,000,00" and "1,000,00,000" are no groups. The
// caller checks what stands before it (a digit, no decimal separator).
bool groupFitsAt(QStringView text, qsizetype i, qsizetype end, bool lakh);

// The number of digits after the decimal point in `number` ("12.500": 3), or 0 without one.
qsizetype fractionDigits(QStringView number, QChar decimal);

}  // namespace KvCAmountCharacters
