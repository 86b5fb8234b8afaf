// Money read by the currency it lands in: every currency of the currency table × every word of
// the currency-word table × every reader of amounts (the amount fields' formatter, CSV, QIF).
// A word is the landing currency (the value stays), its hundredth (a hundredth of the value, for
// its own currency only) or refused: no value ever changes by another factor.
#include "KvCAmountCharacters.h"
#include "KvCCurrency.h"
#include "KvCCurrencyMaker.h"
#include "KvCCurrencyManager.h"
#include "KvCImportCSVDataInterpreter.h"
#include "KvCImportQIFManager.h"
#include "KvCImportUnreadRecords.h"
#include "KvCNumberFormatter.h"

#include "UserDefaults.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using KvCAmountCharacters::LandingCurrency;

const char* const kReaders[] = {"amount field", "CSV", "QIF"};

// The three readers, each told the currency the amount lands in.
class AmountReaders : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCImportQIFManager::kLastSettingsKey);
    const QString path = dir.filePath(QStringLiteral("one.qif"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("!Type:Bank\nD1/2/2026\nT1.00\n^\n");
    file.close();
    qif = std::make_unique<KvCImportQIFManager>(QUrl::fromLocalFile(path));
    field.setLocale(QStringLiteral("en_US"));
  }

  // What each reader makes of `text` in number format `code` (0: "." decimal, 1: "," decimal)
  // landing in `landing`: the amount fields, CSV and QIF, in that order.
  std::array<std::optional<kvp::Decimal>, 3> readAll(const QString& text, int code,
                                                     const LandingCurrency& landing) {
    field.setLocale(code == 1 ? QStringLiteral("de_DE") : QStringLiteral("en_US"));
    csv.setNewNumberFormat(code);
    csv.setAmountCurrency(landing);
    return {field.numberFromStringLandingIn(text, landing), csv.decimalFromString(text),
            qif->amountFromString(text, quint64(code), landing)};
  }

  // One text into an account of `currency` in number format `format`, and what every reader
  // reads: `value`, or nothing where it is null.
  struct Row {
    const char* currency;
    const char* text;
    int format;
    const char* value;
  };
  template <size_t N>
  void expectRows(const Row (&rows)[N]) {
    for (const Row& row : rows) {
      const auto currency = KvCCurrencyMaker::createCurrency(QString::fromLatin1(row.currency));
      ASSERT_TRUE(currency) << row.currency;
      const QString text = QString::fromUtf8(row.text);
      const auto read = readAll(
          text, row.format, KvCCurrencyManager::landingCurrencyForIsoCode(currency->iso_code()));
      for (size_t r = 0; r < read.size(); ++r) {
        SCOPED_TRACE(std::string(row.currency) + " " + text.toStdString() + " " + kReaders[r]);
        if (!row.value) {
          EXPECT_FALSE(read[r].has_value()) << read[r]->toString().toStdString();
          continue;
        }
        ASSERT_TRUE(read[r].has_value());
        EXPECT_EQ(*read[r], kvp::Decimal::fromString(QString::fromLatin1(row.value)));
      }
    }
  }

  QTemporaryDir dir;
  KvCNumberFormatter field;
  KvCImportCSVDataInterpreter csv;
  std::unique_ptr<KvCImportQIFManager> qif;
};

LandingCurrency landingOf(const KvCCurrency& currency) {
  return KvCCurrencyManager::landingCurrencyForIsoCode(currency.iso_code());
}

// Whether `word` is the currency's own symbol written as a word ("Rp", "Rs" of "Rs."), as the
// table compares words: one-letter words as written, longer ones in any case.
QString withoutPointOf(const QString& symbol) {
  return symbol.size() > 1 && symbol.endsWith(u'.') ? symbol.chopped(1) : symbol;
}

bool isSymbolWord(const QString& word, const KvCCurrency& currency) {
  QString symbol = currency.symbol();
  if (symbol.endsWith(u'.')) symbol.chop(1);
  return word.compare(symbol, symbol.size() == 1 ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

TEST_F(AmountReaders, EveryCurrencyTimesEveryWordReadsAtValueInHundredthsOrNotAtAll) {
  const kvp::Decimal value(5000);
  const kvp::Decimal hundredths = kvp::Decimal::fromString(QStringLiteral("50"));
  const auto currencies = KvCCurrencyMaker::createAllCurrencies();
  ASSERT_FALSE(currencies.empty());
  std::set<QString> shared;  // words that mean something else in another currency
  for (const KvCAmountCharacters::CurrencyWord& entry : KvCAmountCharacters::kCurrencyWords) {
    const QString word = QStringView(entry.word).toString();
    std::set<int> meanings;
    for (const auto& currency : currencies) {
      const LandingCurrency landing = landingOf(*currency);
      const bool belongs = KvCAmountCharacters::belongsTo(entry, landing.isoCode);
      const bool stands = isSymbolWord(word, *currency) || (belongs && !entry.hundredth);
      const bool inHundredths = !stands && belongs && entry.hundredth;
      meanings.insert(stands ? 0 : inHundredths ? 1 : 2);
      QStringList texts{word + u' ' + value.toString(), value.toString() + u' ' + word};
      if (entry.pointed) texts << word + QStringLiteral(". ") + value.toString();
      for (const QString& text : texts) {
        const auto read = readAll(text, 0, landing);
        for (size_t r = 0; r < read.size(); ++r) {
          SCOPED_TRACE(
              (landing.isoCode + u' ' + text + u' ' + QLatin1String(kReaders[r])).toStdString());
          if (stands) {
            ASSERT_TRUE(read[r].has_value());
            EXPECT_EQ(*read[r], value);
          } else if (inHundredths) {
            ASSERT_TRUE(read[r].has_value());
            EXPECT_EQ(*read[r], hundredths);
          } else {
            EXPECT_FALSE(read[r].has_value()) << read[r]->toString().toStdString();
          }
        }
      }
    }
    if (meanings.size() > 1) shared.insert(word);
  }
  // The words that read differently from one currency to the next ("Rp" is rupiah in a
  // rupiah account and Rappen in a franc account; "kr", "öre") are among those the table tried.
  for (const char* word : {"Rp", "kr", "\u00F6re", "ct", "p"})
    EXPECT_TRUE(shared.count(QString::fromUtf8(word))) << word;
  // The code and the symbol of every currency stand for it.
  for (const auto& currency : currencies) {
    const LandingCurrency landing = landingOf(*currency);
    for (const QString& text :
         {landing.isoCode + u' ' + value.toString(), landing.symbol + u' ' + value.toString(),
          value.toString() + u' ' + landing.isoCode}) {
      const auto read = readAll(text, 0, landing);
      for (size_t r = 0; r < read.size(); ++r) {
        SCOPED_TRACE(
            (landing.isoCode + u' ' + text + u' ' + QLatin1String(kReaders[r])).toStdString());
        ASSERT_TRUE(read[r].has_value());
        EXPECT_EQ(*read[r], value);
      }
    }
  }
}

// Every currency a word of the table belongs to is one of the currency table, with a hundredth
// part: a misspelt code would leave the word refused everywhere.
TEST_F(AmountReaders, EveryCurrencyOfTheWordTableIsInTheCurrencyTable) {
  for (const KvCAmountCharacters::CurrencyWord& entry : KvCAmountCharacters::kCurrencyWords) {
    const QString codes = QStringView(entry.currencies).toString();
    SCOPED_TRACE(QStringView(entry.word).toString().toStdString());
    ASSERT_FALSE(codes.isEmpty());
    for (const QString& code : codes.split(u' ')) {
      const auto currency = KvCCurrencyMaker::createCurrency(code);
      ASSERT_TRUE(currency) << code.toStdString();
      EXPECT_EQ(currency->subunit_division(), 100u) << code.toStdString();
    }
  }
}

// The cases found by hand: rupiah in a rupiah account under both formats, Rappen only in francs,
// kronor and öre only in Swedish kronor, and a word of another currency named as such by the
// importers.
TEST_F(AmountReaders, RupiahKronorAndPenceReadInTheirOwnCurrencyOnly) {
  const Row rows[] = {
      {"IDR", "Rp 50000", 0, "50000"},
      {"IDR", "50000 Rp", 0, "50000"},
      {"IDR", "Rp 50.000", 1, "50000"},
      {"IDR", "Rp 50,000", 0, "50000"},
      {"IDR", "Rp. 50000", 0, "50000"},
      {"IDR", "-Rp 50000", 0, "-50000"},
      {"IDR", "IDR 50000", 0, "50000"},
      {"IDR", "50 ct", 0, nullptr},
      {"CHF", "Rp 50", 0, "0.5"},
      {"CHF", "Fr. 12.50", 0, "12.5"},
      {"EUR", "Rp 50000", 0, nullptr},
      {"EUR", "Fr. 12.50", 0, nullptr},
      {"EUR", "kr 50", 0, nullptr},
      {"EUR", "50 ct", 0, "0.5"},
      {"SEK", "kr 50", 0, "50"},
      {"SEK", "50 \u00F6re", 0, "0.5"},
      {"NOK", "50 \u00F6re", 0, nullptr},
      {"NOK", "50 \u00F8re", 0, "0.5"},
      {"NOK", "kr 50", 0, "50"},
      {"ISK", "Kr 50", 0, "50"},
      {"GBP", "50p", 0, "0.5"},
      {"USD", "50p", 0, nullptr},
      {"LKR", "Rs. 1,250.50", 0, "1250.5"},
      {"RUB", "R 50", 0, "50"},
  };
  expectRows(rows);
  // The importers name the currency the amount lands in as the reason.
  csv.setNewNumberFormat(0);
  csv.setAmountCurrency(landingOf(*KvCCurrencyMaker::createCurrency(QStringLiteral("EUR"))));
  EXPECT_EQ(csv.unreadableAmountReason(QStringLiteral("kr 50")),
            KvCImportUnreadRecords::amountInAnotherCurrency(QStringLiteral("kr 50"),
                                                            QStringLiteral("EUR")));
  EXPECT_EQ(csv.unreadableAmountReason(QStringLiteral("5x0")),
            KvCImportUnreadRecords::unreadableAmount(QStringLiteral("5x0")));
}

// Every other currency's symbol and code beside an amount: the landing currency's own (alone or
// shared: "$" in a Canadian dollar account, whose symbol is "C$") keeps the value, a word of the
// landing currency's hundredth part makes a hundredth, and a sign or code that belongs only to
// other currencies is refused ("\u20AC 5", "5 EUR", "CHF 12" in a rupiah account), never read at
// value. A symbol of one letter is no mark of its own (a debit mark "S") and may stay at value.
TEST_F(AmountReaders, EveryOtherCurrencysSymbolAndCodeIsRefusedUnlessTheLandingCurrencyHasIt) {
  const kvp::Decimal value(5000);
  const kvp::Decimal hundredths = kvp::Decimal::fromString(QStringLiteral("50"));
  const auto currencies = KvCCurrencyMaker::createAllCurrencies();
  auto isSign = [](QChar c) { return c.category() == QChar::Symbol_Currency; };
  int refused = 0;
  for (const auto& currency : currencies) {
    const LandingCurrency landing = landingOf(*currency);
    for (const auto& other : currencies) {
      QString symbol = other->symbol();
      if (symbol.size() > 1 && symbol.endsWith(u'.')) symbol.chop(1);
      // The marks the landing currency has: its code, its symbol, a symbol of signs all of which
      // its symbol has, a word of the word table that belongs to it.
      const auto word = std::find_if(
          KvCAmountCharacters::kCurrencyWords.begin(), KvCAmountCharacters::kCurrencyWords.end(),
          [&symbol](const auto& w) { return KvCAmountCharacters::isWord(symbol, w); });
      const bool tableWord = word != KvCAmountCharacters::kCurrencyWords.end();
      const bool ownSymbol =
          isSymbolWord(symbol, *currency) ||
          (std::all_of(symbol.begin(), symbol.end(), isSign) &&
           std::all_of(symbol.begin(), symbol.end(),
                       [&](QChar c) { return currency->symbol().contains(c); })) ||
          (tableWord && KvCAmountCharacters::belongsTo(*word, landing.isoCode) &&
           !word->hundredth) ||
          // A sign of the landing currency's own in its country ("Rs." of the rupee).
          landing.ownForms.contains(other->symbol()) || landing.ownForms.contains(symbol);
      const bool ownHundredth = !ownSymbol && tableWord && word->hundredth &&
                                KvCAmountCharacters::belongsTo(*word, landing.isoCode);
      // A symbol written with points inside ("K.Sh.") is read word by word; a letter alone is
      // no mark of its own.
      const bool loose = symbol.contains(u'.') || (symbol.size() == 1 && symbol[0].isLetter());
      struct Case {
        QString text;
        bool own;
      };
      const Case cases[] = {
          {other->iso_code() + u' ' + value.toString(), other->iso_code() == landing.isoCode},
          {value.toString() + u' ' + other->iso_code(), other->iso_code() == landing.isoCode},
          {other->symbol() + u' ' + value.toString(), ownSymbol},
          {value.toString() + u' ' + other->symbol(), ownSymbol},
      };
      for (const Case& c : cases) {
        // A letter alone may be a debit mark ("5000 S" is a debit in a CSV file).
        if (symbol.size() == 1 && symbol[0].isLetter() && !c.text.contains(other->iso_code()))
          continue;
        const bool ofSymbol = !c.text.contains(other->iso_code()) || symbol == other->iso_code();
        const auto read = readAll(c.text, 0, landing);
        for (size_t r = 0; r < read.size(); ++r) {
          SCOPED_TRACE(
              (landing.isoCode + u' ' + c.text + u' ' + QLatin1String(kReaders[r])).toStdString());
          if (read[r] && *read[r] == value) {
            EXPECT_TRUE(c.own || (ofSymbol && loose)) << "read at value";
          } else if (read[r]) {
            EXPECT_EQ(*read[r], hundredths);
            EXPECT_TRUE(ofSymbol && ownHundredth) << "read in hundredths";
          } else {
            EXPECT_FALSE(c.own) << "refused";
            ++refused;
          }
        }
      }
    }
  }
  EXPECT_GT(refused, 0);
  // The cases of the issue, in a rupiah account.
  const LandingCurrency rupiah =
      KvCCurrencyManager::landingCurrencyForIsoCode(QStringLiteral("IDR"));
  for (const char* text : {"\u20AC 5", "5 EUR", "CHF 12", "$ 3", "5\u20AC", "US$ 3", "C$ 3"})
    for (const auto& read : readAll(QString::fromUtf8(text), 0, rupiah))
      EXPECT_FALSE(read.has_value()) << text;
  // A sign the landing currency's symbol has, and a reader that knows no currency.
  const LandingCurrency canadian =
      KvCCurrencyManager::landingCurrencyForIsoCode(QStringLiteral("CAD"));
  for (const auto& read : readAll(QStringLiteral("$ 3"), 0, canadian))
    EXPECT_EQ(read, kvp::Decimal(3));
  for (const auto& read : readAll(QStringLiteral("\u20AC 5"), 0, LandingCurrency{}))
    EXPECT_EQ(read, kvp::Decimal(5));
  csv.setNewNumberFormat(0);
  csv.setAmountCurrency(rupiah);
  EXPECT_EQ(csv.unreadableAmountReason(QStringLiteral("5 EUR")),
            KvCImportUnreadRecords::amountInAnotherCurrency(QStringLiteral("5 EUR"),
                                                            QStringLiteral("IDR")));
}

// The closed world: every currency of the table × every mark of every currency of the table
// (codes, symbols, local forms, the words of the names, the names of the hundredth parts, the
// word table) before and after an amount, and before a minus ("kr -5"). Each reader (the amount
// fields, whose reader the list cells and the opening balance share; CSV; QIF) reads the amount
// at its value, a mark of the landing currency's hundredth in hundredths, or refuses it, and all
// give the same verdict; a mark that only other currencies have, or no currency, is refused.
TEST_F(AmountReaders, EveryCurrencyTimesEveryMarkOfEveryCurrencyReadsAlikeOrIsRefused) {
  const auto currencies = KvCCurrencyMaker::createAllCurrencies();
  const LandingCurrency any = landingOf(*currencies.front());
  ASSERT_TRUE(any.marks);
  // Every mark as written, with the codes of the currencies it belongs to and whether it names
  // a hundredth there.
  struct Owners {
    std::set<QString> whole;
    std::set<QString> hundredth;
  };
  std::map<QString, Owners> marks;
  for (const auto& mark : *any.marks)
    (mark.kind == KvCAmountCharacters::MarkKind::Hundredth ? marks[mark.symbol].hundredth
                                                           : marks[mark.symbol].whole)
        .insert(mark.isoCode);
  for (const auto& currency : currencies)
    marks[currency->iso_code()].whole.insert(currency->iso_code());
  for (const auto& word : KvCAmountCharacters::kCurrencyWords) {
    const QString written = QStringView(word.word).toString();
    for (const QString& code : QStringView(word.currencies).toString().split(u' '))
      (word.hundredth ? marks[written].hundredth : marks[written].whole).insert(code);
    if (word.pointed) marks[written + u'.'] = marks[written];
  }
  // Words of no currency, and marks of no currency's.
  for (const char* stray : {"Nr.", "S.", "abc", "x", "#", "Konto"}) marks[QString::fromUtf8(stray)];
  // The readers compare words of two letters or more without regard to case, and a word with
  // its abbreviation point as the word: the owners of a mark are those of every spelling alike.
  auto spelling = [](const QString& mark) {
    const QString word = withoutPointOf(mark);
    return word.size() > 1 ? word.toLower() : word;
  };
  std::map<QString, Owners> bySpelling;
  for (const auto& [mark, owners] : marks) {
    Owners& all = bySpelling[spelling(mark)];
    all.whole.insert(owners.whole.begin(), owners.whole.end());
    all.hundredth.insert(owners.hundredth.begin(), owners.hundredth.end());
  }
  const kvp::Decimal value(5000);
  const kvp::Decimal five(-5);
  int read = 0, refused = 0;
  for (const auto& currency : currencies) {
    const LandingCurrency landing = landingOf(*currency);
    for (const auto& entry : marks) {
      const QString& mark = entry.first;
      const Owners& owners = bySpelling[spelling(mark)];
      // A letter alone after a number is a debit ("S") or credit ("H") mark in CSV and QIF.
      const bool debitMark = mark.size() == 1 && QStringLiteral("SsHh").contains(mark[0]);
      struct Text {
        QString text;
        kvp::Decimal whole;
      };
      std::vector<Text> texts = {{mark + u' ' + value.toString(), value},
                                 {mark + QStringLiteral(" -5"), five}};
      if (!debitMark) texts.push_back({value.toString() + u' ' + mark, value});
      // What the table says of the mark in this currency: its own whole or hundredth, or not.
      // A symbol of one ASCII letter is no mark of its own ("R", "S", "L"), save for the
      // currency whose symbol it is.
      const bool loneLetter = mark.size() == 1 && mark[0].unicode() < 0x80 && mark[0].isLetter();
      // Signs alone that the landing currency's symbol has ("$" of "C$") stand for it.
      auto isSign = [](QChar c) { return c.category() == QChar::Symbol_Currency; };
      const bool signsOfSymbol = std::all_of(mark.begin(), mark.end(), isSign) &&
                                 std::all_of(mark.begin(), mark.end(),
                                             [&](QChar c) { return landing.symbol.contains(c); });
      const bool ownWhole = owners.whole.count(landing.isoCode) > 0 || signsOfSymbol;
      const bool ownHundredth = !ownWhole && owners.hundredth.count(landing.isoCode) > 0;
      for (const Text& t : texts) {
        const auto got = readAll(t.text, 0, landing);
        for (size_t r = 0; r < got.size(); ++r) {
          SCOPED_TRACE(
              (landing.isoCode + u' ' + t.text + u' ' + QLatin1String(kReaders[r])).toStdString());
          // The same verdict in every reader.
          EXPECT_EQ(got[r], got[0]);
          if (!got[r]) {
            EXPECT_FALSE(ownWhole && !loneLetter) << "refused";
            ++refused;
            continue;
          }
          ++read;
          kvp::Decimal hundredths;
          ASSERT_EQ(
              kvp::Decimal::multiplyByPowerOf10(hundredths, t.whole, -2, kvp::RoundingMode::Plain),
              kvp::CalculationError::NoError);
          if (*got[r] == t.whole) {
            EXPECT_TRUE(ownWhole || (loneLetter && mark == withoutPointOf(currency->symbol())) ||
                        spelling(mark) == spelling(currency->symbol()))
                << "read at value";
          } else {
            EXPECT_EQ(*got[r], hundredths) << got[r]->toString().toStdString();
            EXPECT_TRUE(ownHundredth) << "read in hundredths";
          }
        }
      }
    }
  }
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}

// The cases of the closed world as they were found: a word of no currency, another currency's
// name, sign or local form, a word's point taken for the decimal point, the names of the
// hundredth parts; and a currency's own local forms in its own account.
TEST_F(AmountReaders, WordsOfNoOrAnotherCurrencyAreRefusedOwnLocalFormsRead) {
  const Row rows[] = {
      {"USD", "Nr. 5", 0, nullptr},
      {"USD", "S. 12", 0, nullptr},
      {"USD", "d. 50", 0, nullptr},
      {"AMD", "d. 50", 0, "50"},
      {"USD", "5 abc", 0, nullptr},
      {"USD", "5 Euro", 0, nullptr},
      {"EUR", "5 Euro", 0, "5"},
      {"EUR", "5,00 \u20B9", 1, nullptr},
      {"INR", "5.00 \u20B9", 0, "5"},
      {"CAD", "US$ 5,00", 1, nullptr},
      {"SGD", "US$ 5,00", 1, nullptr},
      {"BRL", "US$ 5,00", 1, nullptr},
      {"CAD", "A$ 5,00", 1, nullptr},
      {"SGD", "A$ 5,00", 1, nullptr},
      {"BRL", "A$ 5,00", 1, nullptr},
      {"USD", "US$ 5.00", 0, "5"},
      {"PLN", "5 Grosz", 0, "0.05"},
      {"RUB", "5 Kopek", 0, "0.05"},
      {"RUB", "5 kop", 0, "0.05"},
      {"MXN", "5 Centavos", 0, "0.05"},
      {"BRL", "5 Centavos", 0, "0.05"},
      {"INR", "5 Paisa", 0, "0.05"},
      {"CNY", "5 F\u0113n", 0, "0.05"},
      {"IDR", "5 Sen", 0, "0.05"},
      {"SAR", "5 Halala", 0, "0.05"},
      {"AED", "5 Fils", 0, "0.05"},
      {"ILS", "5 Agora", 0, "0.05"},
      {"TRY", "5 Kuru\u015F", 0, "0.05"},
      {"THB", "5 Satang", 0, "0.05"},
      {"JPY", "5 Sen", 0, nullptr},
      {"EUR", "5 Grosz", 0, nullptr},
      // The currency's own forms in its own account; a form several currencies share is the
      // landing currency's.
      {"EGP", "E\u00A3 50", 0, "50"},
      {"EGP", "\u00A3E 50", 0, "50"},
      {"GBP", "E\u00A3 50", 0, nullptr},
      {"INR", "Rs. 50", 0, "50"},
      {"INR", "Rs 50", 0, "50"},
      {"INR", "Rs -5", 0, "-5"},
      {"LKR", "Rs. 50", 0, "50"},
      {"MUR", "Rs 50", 0, "50"},
      {"EUR", "Rs 50", 0, nullptr},
      {"BOB", "$b 50", 0, "50"},
      {"USD", "$b 50", 0, nullptr},
      {"PEN", "S/ 50", 0, "50"},
      {"PEN", "S/. 50", 0, "50"},
      {"RUB", "50 \u0440\u0443\u0431.", 0, "50"},
      {"RUB", "50 \u0440\u0443\u0431.", 1, "50"},
      {"SEK", "kr -5", 0, "-5"},
      {"EUR", "cts -1", 0, "-0.01"},
      {"CHF", "Fr -5", 0, "-5"},
      {"EUR", "kr -5", 0, nullptr},
  };
  expectRows(rows);
  // The importers name why: a word of no currency, another currency's mark.
  csv.setNewNumberFormat(0);
  csv.setAmountCurrency(landingOf(*KvCCurrencyMaker::createCurrency(QStringLiteral("USD"))));
  EXPECT_EQ(csv.unreadableAmountReason(QStringLiteral("Nr. 5")),
            KvCImportUnreadRecords::amountWithUnknownWord(QStringLiteral("Nr. 5"),
                                                          QStringLiteral("USD")));
  EXPECT_EQ(csv.unreadableAmountReason(QStringLiteral("5 Euro")),
            KvCImportUnreadRecords::amountInAnotherCurrency(QStringLiteral("5 Euro"),
                                                            QStringLiteral("USD")));
}

// Lakh grouping where the currency groups so, and nowhere looser: the last group of three, the
// others of two.
TEST_F(AmountReaders, IndianGroupingReadsInRupeesOnly) {
  const Row rows[] = {
      {"INR", "1,00,000.50", 0, "100000.5"}, {"INR", "12,34,567.00", 0, "1234567"},
      {"INR", "-1,50,000.00", 0, "-150000"}, {"INR", "\u20B9 1,00,00,000", 0, "10000000"},
      {"INR", "1,234,567.00", 0, "1234567"}, {"INR", "1,000,00.00", 0, nullptr},
      {"INR", "1,000,00,000", 0, nullptr},   {"INR", "1,00,0000", 0, nullptr},
      {"USD", "1,00,000.50", 0, nullptr},    {"EUR", "12,34,567.00", 0, nullptr},
  };
  expectRows(rows);
}

// No amount has more decimals than its currency: every currency of the table with a number of
// exactly its minor unit's decimals (read) and of one more (refused and named), in every reader.
// The minor units are those of ISO 4217.
TEST_F(AmountReaders, NoAmountHasMoreDecimalsThanItsCurrency) {
  const std::map<QString, int> iso4217 = {{"JPY", 0}, {"ISK", 0}, {"KRW", 0}, {"CLP", 0},
                                          {"PYG", 0}, {"VND", 0}, {"XAF", 0}, {"XPF", 0},
                                          {"UGX", 0}, {"BYR", 0}, {"OMR", 3}, {"JOD", 3},
                                          {"IQD", 3}, {"IDR", 2}, {"EUR", 2}, {"USD", 2}};
  for (const auto& currency : KvCCurrencyMaker::createAllCurrencies()) {
    const LandingCurrency landing = landingOf(*currency);
    SCOPED_TRACE(landing.isoCode.toStdString());
    ASSERT_GE(landing.decimals, 0);
    if (const auto known = iso4217.find(landing.isoCode); known != iso4217.end())
      EXPECT_EQ(landing.decimals, known->second);
    const QString fits = landing.decimals == 0
                             ? QStringLiteral("500")
                             : QStringLiteral("500.") + QString(landing.decimals, u'5');
    const QString more = QStringLiteral("500.") + QString(landing.decimals + 1, u'5');
    for (const auto& read : readAll(fits, 0, landing)) {
      ASSERT_TRUE(read.has_value()) << fits.toStdString();
      EXPECT_EQ(*read, kvp::Decimal::fromString(fits));
    }
    for (const auto& read : readAll(more, 0, landing))
      EXPECT_FALSE(read.has_value()) << more.toStdString();
  }
  const LandingCurrency yen = KvCCurrencyManager::landingCurrencyForIsoCode(QStringLiteral("JPY"));
  for (const auto& read : readAll(QStringLiteral("500.5"), 0, yen)) EXPECT_FALSE(read.has_value());
  for (const auto& read : readAll(QStringLiteral("-500"), 0, yen))
    EXPECT_EQ(read, kvp::Decimal(-500));
  csv.setNewNumberFormat(0);
  csv.setAmountCurrency(yen);
  EXPECT_EQ(csv.unreadableAmountReason(QStringLiteral("500.5")),
            KvCImportUnreadRecords::amountWithTooManyDecimals(QStringLiteral("500.5"),
                                                              QStringLiteral("JPY"), 0));
  // A rupiah amount under a decimal point: "Rp 50.000" is no 50.000 rupiah.
  const LandingCurrency rupiah =
      KvCCurrencyManager::landingCurrencyForIsoCode(QStringLiteral("IDR"));
  for (const auto& read : readAll(QStringLiteral("Rp 50.000"), 0, rupiah))
    EXPECT_FALSE(read.has_value());
  for (const auto& read : readAll(QStringLiteral("Rp 50.000"), 1, rupiah))
    EXPECT_EQ(read, kvp::Decimal(50000));
}

// The number format of a rupiah file: the fields as the import reads them (the rupiah's words
// taken off), the numbers that would need more decimals than the rupiah has voting against the
// decimal point; a format kept from an earlier file is only a first proposal.
TEST(AmountFormatDetection, RupiahAmountsVoteForTheGroupingPoint) {
  const LandingCurrency rupiah =
      KvCCurrencyManager::landingCurrencyForIsoCode(QStringLiteral("IDR"));
  const QStringList fields = {"Rp 50.000", "-Rp 12.500", "Rp 1.000.000", "25.000 Rp"};
  EXPECT_EQ(KvCImportCSVDataInterpreter::numberFormatFromAmountFields(fields, rupiah, {}), 1);
  EXPECT_EQ(KvCImportCSVDataInterpreter::numberFormatFromAmountFields(fields, rupiah, 0), 1);
  // Where the file does not decide, the proposal stays.
  EXPECT_EQ(
      KvCImportCSVDataInterpreter::numberFormatFromAmountFields({"Rp 50", "Rp 12"}, rupiah, 3), 3);
  // Without a column assigned, the column of rupiah amounts is found.
  KvCImportCSVDataInterpreter csv;
  csv.setAmountCurrency(rupiah);
  QList<QStringList> rows;
  for (const QString& field : fields) rows.append({"01.02.2026", "Text", field});
  EXPECT_EQ(KvCImportCSVDataInterpreter::mostAmountLikeColumn(rows, 0, rupiah), 2);
  EXPECT_EQ(csv.numberFormatFromDataArray(rows, 0, 0), 1);
}

}  // namespace
