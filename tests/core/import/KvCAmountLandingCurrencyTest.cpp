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

#include <set>

namespace {

using KvCAmountCharacters::LandingCurrency;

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

  QTemporaryDir dir;
  KvCNumberFormatter field;
  KvCImportCSVDataInterpreter csv;
  std::unique_ptr<KvCImportQIFManager> qif;
};

const char* const kReaders[] = {"amount field", "CSV", "QIF"};

LandingCurrency landingOf(const KvCCurrency& currency) {
  return KvCCurrencyManager::landingCurrencyForIsoCode(currency.iso_code());
}

// Whether `word` is the currency's own symbol written as a word ("Rp", "Rs" of "Rs."), as the
// table compares words: one-letter words as written, longer ones in any case.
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
  struct Row {
    const char* currency;
    const char* text;
    int format;
    const char* value;  // nullptr: refused
  };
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
  for (const Row& row : rows) {
    const auto currency = KvCCurrencyMaker::createCurrency(QString::fromLatin1(row.currency));
    ASSERT_TRUE(currency);
    const auto read = readAll(QString::fromUtf8(row.text), row.format, landingOf(*currency));
    for (size_t r = 0; r < read.size(); ++r) {
      SCOPED_TRACE(std::string(row.currency) + " " + row.text + " " + kReaders[r]);
      if (!row.value) {
        EXPECT_FALSE(read[r].has_value()) << read[r]->toString().toStdString();
        continue;
      }
      ASSERT_TRUE(read[r].has_value());
      EXPECT_EQ(*read[r], kvp::Decimal::fromString(QString::fromLatin1(row.value)));
    }
  }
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
          (tableWord && KvCAmountCharacters::belongsTo(*word, landing.isoCode) && !word->hundredth);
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

}  // namespace
