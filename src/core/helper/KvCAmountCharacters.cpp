#include "KvCAmountCharacters.h"

namespace KvCAmountCharacters {

namespace {

bool isCurrencySign(QChar c) { return c.category() == QChar::Symbol_Currency; }

// Whether `word` is `mark` as its kind compares: a symbol as written (a symbol of one letter is
// no mark of its own), a word of a name without regard to case.
bool matchesMark(QStringView word, const CurrencyMark& mark) {
  if (mark.kind != MarkKind::Symbol) return isWord(word, QStringView(mark.symbol));
  const QStringView symbol = withoutPoint(mark.symbol);
  if (symbol.size() == 1 && symbol[0].isLetter() && symbol[0].unicode() < 0x80) return false;
  return word == symbol || QStringView(mark.symbol) == word;
}

}  // namespace

QStringView symbolWord(const LandingCurrency& landing) {
  QStringView symbol(landing.symbol);
  if (symbol.endsWith(u'.')) symbol.chop(1);
  if (symbol.isEmpty() || !std::all_of(symbol.begin(), symbol.end(), isWordLetter)) return {};
  return symbol;
}

bool isSymbolMarkOf(QChar c, const LandingCurrency& landing) {
  return c.category() == QChar::Symbol_Other && landing.symbol.contains(c);
}

QStringView withoutPoint(QStringView symbol) {
  if (symbol.size() > 1 && symbol.endsWith(u'.')) symbol.chop(1);
  return symbol;
}

WordMeaning meaningOfMark(QStringView word, const LandingCurrency& landing) {
  if (!landing.known() || !landing.marks) return WordMeaning::None;
  bool others = false;
  WordMeaning own = WordMeaning::None;
  for (const CurrencyMark& mark : *landing.marks) {
    if (word != QStringView(mark.isoCode) && !matchesMark(word, mark)) continue;
    if (mark.isoCode != landing.isoCode) {
      others = true;
      continue;
    }
    // A word that names the landing currency's unit and another's hundredth is its unit.
    if (own != WordMeaning::Currency)
      own = mark.kind == MarkKind::Hundredth ? WordMeaning::Hundredth : WordMeaning::Currency;
  }
  if (own != WordMeaning::None) return own;
  return others ? WordMeaning::Foreign : WordMeaning::None;
}

WordMeaning meaningOfSign(QChar sign, const LandingCurrency& landing) {
  if (!landing.known() || landing.symbol.contains(sign)) return WordMeaning::Currency;
  // A sign alone that is the whole of an own form ("\u20B9" of the rupee); a sign of a form of
  // signs and letters ("$" of the boliviano's "$b") is another currency's alone.
  if (landing.ownForms.contains(QString(sign))) return WordMeaning::Currency;
  if (!landing.marks) return WordMeaning::Unknown;
  const bool others =
      std::any_of(landing.marks->begin(), landing.marks->end(),
                  [sign](const CurrencyMark& mark) { return mark.symbol.contains(sign); });
  return others ? WordMeaning::Foreign : WordMeaning::Unknown;
}

WordMeaning meaningOfWord(QStringView word, const LandingCurrency& landing) {
  if (landing.known()) {
    if (word == QStringView(landing.isoCode)) return WordMeaning::Currency;
    if (const QStringView symbol = symbolWord(landing); !symbol.isEmpty() && isWord(word, symbol))
      return WordMeaning::Currency;
    // A symbol of signs and letters ("C$", "Mex$", "GH₵") as the table writes it.
    if (const QStringView symbol = withoutPoint(landing.symbol);
        symbol.size() > 1 && word.compare(symbol, Qt::CaseInsensitive) == 0)
      return WordMeaning::Currency;
  }
  // The landing currency's own marks come first: "Rs" is the rupee's in a rupee account, "Sen"
  // the rupiah's hundredth in a rupiah account, whatever other currencies say of them.
  const WordMeaning mark = meaningOfMark(word, landing);
  if (mark == WordMeaning::Currency || mark == WordMeaning::Hundredth) return mark;
  const auto known = std::find_if(kCurrencyWords.begin(), kCurrencyWords.end(),
                                  [word](const CurrencyWord& w) { return isWord(word, w); });
  if (known != kCurrencyWords.end()) {
    if (landing.known() && !belongsTo(*known, landing.isoCode)) return WordMeaning::Foreign;
    return known->hundredth ? WordMeaning::Hundredth : WordMeaning::Currency;
  }
  if (mark == WordMeaning::Foreign) return mark;
  if (landing.known()) return WordMeaning::Unknown;
  // A currency code: three capitals standing as a word of their own.
  if (word.size() == 3 &&
      std::all_of(word.begin(), word.end(), [](QChar l) { return l >= u'A' && l <= u'Z'; }))
    return WordMeaning::Currency;
  return WordMeaning::None;
}

qsizetype currencyWordLengthAt(QStringView text, qsizetype i, const LandingCurrency& landing) {
  if (i < 0 || i >= text.size() || (i > 0 && isWordLetter(text[i - 1]))) return 0;
  // The landing currency's symbol and own forms as written, whatever they hold ("Rs.", "S$",
  // "S/", "GH\u20B5"): the "S" of "5000 S$" is no debit mark. A form of letters may have an
  // abbreviation point of its own beside it ("Bs. 5000", "Rs. 50").
  qsizetype longest = 0;
  auto tryForm = [&](QStringView form) {
    // One letter or sign alone is read as a word or sign of its own (unitOf).
    if (form.size() < 2) return;
    if (!text.sliced(i).startsWith(form, Qt::CaseInsensitive)) return;
    qsizetype length = form.size();
    if (i + length < text.size() && isWordLetter(text[i + length]) && isWordLetter(form.back()))
      return;
    if (!form.endsWith(u'.') && std::all_of(form.begin(), form.end(), isWordLetter) &&
        i + length < text.size() && text[i + length] == u'.')
      ++length;
    longest = std::max(longest, length);
  };
  if (landing.symbol.size() > 1) tryForm(landing.symbol);
  // A symbol of one letter with its abbreviation point ("S. 12" of the sol).
  if (landing.symbol.size() == 1 && isWordLetter(landing.symbol[0]) && i + 1 < text.size() &&
      text[i] == landing.symbol[0] && text[i + 1] == u'.')
    longest = std::max<qsizetype>(longest, 2);
  for (const QString& form : landing.ownForms) tryForm(form);
  if (longest > 0) return longest;
  for (const CurrencyWord& word : kCurrencyWords) {
    const auto length = qsizetype(word.word.size());
    if (word.pointed && i + length < text.size() && text[i + length] == u'.' &&
        isWord(text.sliced(i, length), word))
      return length + 1;
  }
  return 0;
}

qsizetype currencyWordLengthBefore(QStringView text, qsizetype end,
                                   const LandingCurrency& landing) {
  if (end <= 0 || end > text.size()) return 0;
  for (qsizetype begin = end - 1; begin >= 0 && end - begin <= 16; --begin)
    if (currencyWordLengthAt(text, begin, landing) == end - begin) return end - begin;
  return 0;
}

Unit unitOf(QStringView around, const LandingCurrency& landing) {
  int hundredths = 0;
  int others = 0;
  bool foreign = false;
  bool unknown = false;
  auto count = [&](WordMeaning meaning) {
    if (meaning == WordMeaning::Foreign) foreign = true;
    if (meaning == WordMeaning::Unknown) unknown = true;
    if (meaning == WordMeaning::Hundredth) ++hundredths;
    if (meaning == WordMeaning::Currency) ++others;
  };
  // One word or sign on its own: letters as a word, "\u00A2" as the word it is, a sign by itself.
  auto countPart = [&](QStringView part) {
    if (part.size() == 1 && isCurrencySign(part[0]) && part[0] != u'\u00A2')
      count(meaningOfSign(part[0], landing));
    else
      count(meaningOfWord(part, landing));
  };
  for (qsizetype i = 0; i < around.size();) {
    // The landing currency's own forms as written ("S/", "E\u00A3", "руб."), whole.
    if (const qsizetype form = currencyWordLengthAt(around, i, landing); form > 0) {
      const QStringView written = around.sliced(i, form);
      auto isIt = [written](QStringView f) {
        return written.compare(f, Qt::CaseInsensitive) == 0 ||
               withoutPoint(written).compare(f, Qt::CaseInsensitive) == 0;
      };
      if ((landing.symbol.size() > 1 && isIt(landing.symbol)) ||
          std::any_of(landing.ownForms.begin(), landing.ownForms.end(), isIt)) {
        count(WordMeaning::Currency);
        i += form;
        continue;
      }
    }
    if (!isWordLetter(around[i]) && !isCurrencySign(around[i])) {
      ++i;
      continue;
    }
    // Letters and signs written together: a symbol of the table as a whole ("C$", "R$"), else
    // each word and sign of it.
    qsizetype end = i;
    while (end < around.size() && (isWordLetter(around[end]) || isCurrencySign(around[end]))) ++end;
    const QStringView run = around.sliced(i, end - i);
    const bool mixed = std::any_of(run.begin(), run.end(), isCurrencySign) &&
                       std::any_of(run.begin(), run.end(), isWordLetter);
    if (const WordMeaning whole = meaningOfWord(run, landing);
        mixed && whole != WordMeaning::None && whole != WordMeaning::Unknown) {
      count(whole);
    } else if (mixed || (run.size() > 1 && isCurrencySign(run[0]))) {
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
  if (unknown) return Unit::Unknown;
  if (hundredths == 0) return Unit::Whole;
  return hundredths == 1 && others == 0 ? Unit::Hundredths : Unit::Refused;
}

bool groupFitsAt(QStringView text, qsizetype i, qsizetype end, bool lakh) {
  const QChar separator = text[i];
  QList<qsizetype> groups;
  for (qsizetype at = i; at < end && text[at] == separator;) {
    qsizetype n = 0;
    while (at + 1 + n < end && text[at + 1 + n].isDigit() && text[at + 1 + n] <= u'9' &&
           text[at + 1 + n] >= u'0')
      ++n;
    groups.append(n);
    at += 1 + n;
  }
  if (groups.isEmpty() || groups.back() != 3) return false;
  const bool threes = std::all_of(groups.begin(), groups.end(), [](qsizetype n) { return n == 3; });
  if (threes) return true;
  return lakh && std::all_of(groups.begin(), groups.end() - 1, [](qsizetype n) { return n == 2; });
}

qsizetype fractionDigits(QStringView number, QChar decimal) {
  const qsizetype point = number.lastIndexOf(decimal);
  if (point < 0) return 0;
  qsizetype n = 0;
  for (qsizetype k = point + 1; k < number.size() && number[k] >= u'0' && number[k] <= u'9'; ++k)
    ++n;
  return n;
}

}  // namespace KvCAmountCharacters
