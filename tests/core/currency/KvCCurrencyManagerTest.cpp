/*
 * Checks the currency table and the amount texts built from it against outside references: ICU and
 * the iso-codes package installed on the machine. The maker supplies rows, the manager looks them
 * up and formats amounts, and two stored settings choose the symbol's place and whether symbol or
 * code is shown. A manager keeps the settings it has read until a change notification makes it
 * read them again, so tests either store the keys before creating a manager or post after storing.
 * Locale, settings, notification center and shared manager are process-wide, which is why the
 * fixture resets what it can and some counts are relative.
 */
#include "KvCCountryManager.h"
#include "KvCCurrencyMaker.h"
#include "Bundle.h"
#include "KvCCurrencyManager.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

#include <unicode/ucurr.h>
#include <unicode/uloc.h>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

// Rows of a Debian iso-codes table: code → numeric code.
QHash<QString, int> isoCodesTable(const QString& file, const QString& list,
                                  const QString& codeKey) {
  // A file that cannot be opened gives an empty table; the callers assert on that first, so a
  // missing package is not taken for wrong codes.
  QFile json(QStringLiteral("/usr/share/iso-codes/json/") + file);
  if (!json.open(QIODevice::ReadOnly)) return {};
  QHash<QString, int> rows;
  for (const QJsonValue& row :
       QJsonDocument::fromJson(json.readAll()).object().value(list).toArray())
    rows.insert(row[codeKey].toString(), row[QStringLiteral("numeric")].toString().toInt());
  return rows;
}

// Starts each test with a German locale and both settings absent, which is a state of its own and
// not the same as 0.
class KvCCurrencyManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    // Removed without a notification: managers created later see the keys as absent, but a shared
    // manager already alive keeps what it last read.
    defaults().removeObjectForKey(KvCCurrencyManager::kPositionKey);
    defaults().removeObjectForKey(KvCCurrencyManager::kIllustrationKey);
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
  static kvp::UserDefaults& defaults() { return kvp::UserDefaults::standardUserDefaults(); }
};

TEST_F(KvCCurrencyManagerTest, EveryNumberAgreesWithIcuAndIsoCodes) {
  const QHash<QString, int> iso = isoCodesTable(QStringLiteral("iso_4217.json"),
                                                QStringLiteral("4217"), QStringLiteral("alpha_3"));
  ASSERT_FALSE(iso.isEmpty()) << "iso-codes is not installed";
  const auto all = KvCCurrencyManager().allCurrencies();
  ASSERT_EQ(all.size(), 102u);
  std::set<QString> absentFromIsoCodes;
  for (const auto& currency : all) {
    const QString code = currency->iso_code();
    // ICU takes a null-terminated UTF-16 string; this copy owns it for as long as the call needs
    // it.
    const std::u16string icuCode = code.toStdU16String();
    UErrorCode status = U_ZERO_ERROR;
    EXPECT_EQ(ucurr_getNumericCode(icuCode.c_str()), int(currency->iso_num()))
        << code.toStdString();
    EXPECT_TRUE(U_SUCCESS(status));
    if (iso.contains(code)) {
      EXPECT_EQ(iso.value(code), int(currency->iso_num())) << code.toStdString();
    } else {
      // Collected instead of failing at once, so that the whole set can be compared after the
      // loop.
      absentFromIsoCodes.insert(code);
    }
    // This is how many named subunits make one unit, not the number of decimals shown. The Omani
    // rial has 100 here because its subunit is "10 Baisa", yet its amounts show three decimals.
    EXPECT_EQ(currency->subunit_division(), code == QLatin1String("IQD") ? 1000u : 100u)
        << code.toStdString();
  }
  // Withdrawn codes which the table still keeps. The comparison works both ways: it fails when
  // another code is missing from iso-codes and also when one of these turns up there.
  const std::set<QString> obsolete{"GEK", "EEK", "LTL", "LVL", "MZM", "GHC", "BYR", "VEF", "STD"};
  EXPECT_EQ(absentFromIsoCodes, obsolete);
}

TEST_F(KvCCurrencyManagerTest, RowsLetterForLetter) {
  // The expected texts hold letters outside ASCII, so they are decoded as UTF-8 below; the codes
  // are plain ASCII.
  struct Row {
    const char* code;
    const char* name;
    const char* subunit;
    const char* symbol;
  } const rows[] = {
      {"EUR", "Euro", "Cent", "€"},
      {"UAH", "Ukranian Hryvnia", "Kopiyka", "₴"},
      {"KZT", "Kazakhstani Tenge", "Tïyn", "〒"},
      {"AFN", "Afghan afghani", "Puls", "؋"},
      {"OMR", "Omani Rial", "10 Baisa", "RO"},
      {"GEK", "Georgian Kupon Larit", "-", "GEK"},
      {"CNY", "Chinese Renminbi (Yuán)", "Fēn", "¥"},
      {"AZN", "Azerbaijani Manat", "Qəpik", "m"},
  };
  for (const Row& row : rows) {
    const auto currency = KvCCurrencyMaker::createCurrency(QString::fromLatin1(row.code));
    ASSERT_TRUE(currency) << row.code;
    EXPECT_EQ(currency->name(), QString::fromUtf8(row.name));
    EXPECT_EQ(currency->subunit_name(), QString::fromUtf8(row.subunit));
    EXPECT_EQ(currency->symbol(), QString::fromUtf8(row.symbol));
  }
  // Pins the order of the table at both ends: the euro comes first and the Iraqi dinar last.
  const auto all = KvCCurrencyMaker::createAllCurrencies();
  EXPECT_EQ(all.front()->iso_code(), "EUR");
  EXPECT_EQ(all.back()->iso_code(), "IQD");
  EXPECT_EQ(all.back()->subunit_division(), 1000u);
  EXPECT_EQ(all.front()->description(),
            QStringLiteral("ISO: EUR/978 Name: Euro Subunit: Cent Symbol €"));
}

TEST_F(KvCCurrencyManagerTest, BankingCountryCodesAgreeWithIsoCodes) {
  const QHash<QString, int> iso = isoCodesTable(
      QStringLiteral("iso_3166-1.json"), QStringLiteral("3166-1"), QStringLiteral("alpha_2"));
  ASSERT_FALSE(iso.isEmpty());
  KvCCurrencyManager currencies;
  for (const auto& country : KvCCountryManager().allCountries()) {
    const QString code = country->iso_code();
    ASSERT_TRUE(iso.contains(code)) << code.toStdString();
    // The banking code equals the ISO 3166-1 number except for two countries: DE has 280 where ISO
    // has 276, and AU has 30 where ISO has 36.
    const int expected = code == QLatin1String("DE")   ? 280
                         : code == QLatin1String("AU") ? 30
                                                       : iso.value(code);
    EXPECT_EQ(country->hbci_code(), expected) << code.toStdString();
    // Each country's currency code must also lead to a row of the currency table, so a country
    // cannot be added without its currency.
    const auto currency = country->currency();
    ASSERT_TRUE(currency) << code.toStdString();
    EXPECT_EQ(currency->iso_code(), country->currency_code());
  }
  // Confirms that the two exceptions really differ from the ISO numbers; if iso-codes ever agreed
  // with them, the special cases above would be pointless.
  EXPECT_EQ(iso.value(QStringLiteral("DE")), 276);
  EXPECT_EQ(iso.value(QStringLiteral("AU")), 36);
}

TEST_F(KvCCurrencyManagerTest, LookUps) {
  KvCCurrencyManager manager;
  const auto euro = manager.currencyForIsoCode(QStringLiteral("EUR"));
  ASSERT_TRUE(euro);
  EXPECT_EQ(manager.currencyForIsoCode(QStringLiteral("eur")), euro);
  EXPECT_EQ(manager.currencyForIsoCode(QStringLiteral("Eur")), euro);
  EXPECT_FALSE(manager.currencyForIsoCode(QStringLiteral("XYZ")));
  EXPECT_FALSE(manager.currencyForIsoCode(QString()));
  EXPECT_FALSE(manager.currencyForIsoCode(QStringLiteral("")));
  // A search by number returns an object separate from the one found by code: the pointers differ
  // while the contents are equal. Code that compares currencies found by different paths must use
  // isEqualToCurrency().
  const auto byNumber = manager.currencyForIsoNum(978);
  ASSERT_TRUE(byNumber);
  EXPECT_NE(byNumber, euro);
  EXPECT_TRUE(byNumber->isEqualToCurrency(*euro));
  EXPECT_FALSE(manager.currencyForIsoNum(0));
  EXPECT_FALSE(byNumber->isEqualToCurrency(*manager.currencyForIsoCode(QStringLiteral("USD"))));
  // The static shortcut and the shared manager must hand out the same object, whatever the letter
  // case.
  EXPECT_EQ(KvCCurrencyManager::sharedCurrencyForIsoCode(QStringLiteral("usd")),
            KvCCurrencyManager::sharedManager().currencyForIsoCode(QStringLiteral("USD")));
}

// The locale's currency and country against ICU's own answers for the same locales.
TEST_F(KvCCurrencyManagerTest, CurrentLocaleAgreesWithIcu) {
  for (const char* locale : {"de_DE", "de_CH", "en_US", "en_GB", "ja_JP", "en_ZA"}) {
    SCOPED_TRACE(locale);
    QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
    // Eight units leave room for a three-letter code and its terminator. The returned length does
    // not count the terminator, so it can be passed on as it is.
    UChar buffer[8] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucurr_forLocale(locale, buffer, 8, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    const QString icuCurrency = QString::fromUtf16(buffer, length);
    const auto currency = KvCCurrencyManager().currencyForCurrentLocale();
    ASSERT_TRUE(currency);
    EXPECT_EQ(currency->iso_code(), icuCurrency);

    char country[8] = {};
    // ICU functions return without working when the status passed in already holds an error, so it
    // starts fresh for each call.
    status = U_ZERO_ERROR;
    uloc_getCountry(locale, country, 8, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    const QString icuCountry = QString::fromLatin1(country);
    // A territory outside the country table falls back to US. With en_ZA ICU answers ZA, the
    // manager knows no such country and US is expected, although the currency of that locale is
    // still found.
    const QString expected =
        KvCCountryManager().countryForIsoCode(icuCountry) ? icuCountry : QStringLiteral("US");
    EXPECT_EQ(KvCCountryManager::standardCountry()->iso_code(), expected);
  }
  // The C locale names no territory: there is no currency to report, but the standard country
  // still falls back to US.
  QLocale::setDefault(QLocale::c());
  EXPECT_FALSE(KvCCurrencyManager().currencyForCurrentLocale());
  EXPECT_EQ(KvCCountryManager::standardCountry()->iso_code(), "US");
}

TEST_F(KvCCurrencyManagerTest, AmountTexts) {
  // Position 0 puts the symbol after the number and 1 before it. With the key absent, the en_US
  // rows put it before and the rows of the other locales after; 7 with de_DE gives the same as
  // absent. Illustration 1 shows the code instead of the symbol. A code is echoed as it was passed
  // in, so "eur" stays "eur", and an unknown one such as "xyz" stands in for the missing symbol.
  struct Case {
    const char* locale;
    int position;      // -1: key absent
    int illustration;  // -1: key absent
    const char* code;
    const char* expected;
  } const cases[] = {
      {"de_DE", -1, -1, "EUR", "1.234,56 €"},   {"de_DE", 1, -1, "EUR", "€ 1.234,56"},
      {"de_DE", 0, 1, "EUR", "1.234,56 EUR"},   {"de_DE", 1, 1, "eur", "eur 1.234,56"},
      {"de_DE", -1, 0, "xyz", "1.234,56 xyz"},  {"de_DE", -1, -1, "XYZ", "1.234,56 XYZ"},
      {"de_DE", -1, -1, nullptr, "1.234,56"},   {"de_DE", 7, -1, "USD", "1.234,56 $"},
      {"en_US", -1, -1, "USD", "$ 1,234.56"},   {"en_US", 0, -1, "USD", "1,234.56 $"},
      {"en_US", -1, 1, "usd", "usd 1,234.56"},  {"en_GB", -1, -1, "GBP", "1,234.56 £"},
      {"de_CH", -1, -1, "CHF", "1’234.56 CHF"}, {"en_US", -1, -1, "KZT", "〒 1,234.56"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.position) + " " +
                 std::to_string(c.illustration) + " " + (c.code ? c.code : "null"));
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    // -1 has to remove the key and not just skip it, or the value of the previous row would still
    // be there.
    if (c.position >= 0)
      defaults().setIntegerForKey(c.position, KvCCurrencyManager::kPositionKey);
    else
      defaults().removeObjectForKey(KvCCurrencyManager::kPositionKey);
    if (c.illustration >= 0)
      defaults().setIntegerForKey(c.illustration, KvCCurrencyManager::kIllustrationKey);
    else
      defaults().removeObjectForKey(KvCCurrencyManager::kIllustrationKey);
    // Created after the keys are stored, because no notification is posted here and a manager made
    // earlier would keep its old settings.
    KvCCurrencyManager manager;
    const QString code = c.code ? QString::fromUtf8(c.code) : QString();
    EXPECT_EQ(
        manager.standardAmountStringWithAndCurrencyCode(kvp::Decimal::fromString(u"1234.56"), code),
        QString::fromUtf8(c.expected));
    const auto currency = manager.currencyForIsoCode(code);
    // The overload taking an object knows only the code of its row. For "eur" the lookup finds
    // EUR, but the expected text echoes "eur", so such rows are left out, as are unknown codes and
    // the null one.
    if (currency && code == currency->iso_code()) {
      EXPECT_EQ(manager.standardAmountStringWithAndCurrency(kvp::Decimal::fromString(u"1234.56"),
                                                            currency.get()),
                QString::fromUtf8(c.expected));
    }
  }
  // The last row leaves an en_US locale behind, while the texts below expect German separators.
  QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
  defaults().removeObjectForKey(KvCCurrencyManager::kPositionKey);
  defaults().removeObjectForKey(KvCCurrencyManager::kIllustrationKey);
  KvCCurrencyManager manager;
  EXPECT_EQ(manager.standardAmountStringWithAndCurrencyCode(std::nullopt, QStringLiteral("EUR")),
            "");
  // Without a currency the amount stands alone and gets two decimals, so 12 becomes "12,00".
  EXPECT_EQ(manager.standardAmountStringWithAndCurrency(kvp::Decimal(12), nullptr), "12,00");
  EXPECT_EQ(manager.standardAmountStringWithAndCurrencyCode(kvp::Decimal::fromString(u"-1234.5"),
                                                            QStringLiteral("EUR")),
            "-1.234,50 €");
}

// The minor unit of every currency of the table (the decimals its amounts have) is ICU's, but
// where the common locale data depart from ISO 4217, whose numbers the table keeps: each such
// currency is written down here with ICU's number.
TEST_F(KvCCurrencyManagerTest, EveryMinorUnitIsIcusSaveWhereItDepartsFromIso4217) {
  // ISO 4217 gives these two decimals (the Iraqi dinar three); the locale data use none.
  const std::map<QString, int> departing = {{"AFN", 0}, {"ALL", 0}, {"IQD", 0},
                                            {"IRR", 0}, {"KPW", 0}, {"LBP", 0},
                                            {"RSD", 0}, {"STD", 0}, {"SYP", 0}};
  // Only disagreements are stored, with ICU's number: AFN has 2 in the table and 0 in ICU, so it
  // enters as 0. Comparing whole maps catches a new disagreement as well as one that has gone
  // away.
  std::map<QString, int> found;
  for (const auto& currency : KvCCurrencyMaker::createAllCurrencies()) {
    const QString code = currency->iso_code();
    const std::u16string icuCode = code.toStdU16String();
    UErrorCode status = U_ZERO_ERROR;
    // Asks for the standard usage because ICU keeps a separate cash usage, whose decimals can
    // differ.
    const int icu =
        ucurr_getDefaultFractionDigitsForUsage(icuCode.c_str(), UCURR_USAGE_STANDARD, &status);
    ASSERT_TRUE(U_SUCCESS(status)) << code.toStdString();
    const int table = KvCCurrencyMaker::amountFormsOf(code).minorUnitDigits;
    if (table != icu) found[code] = icu;
  }
  EXPECT_EQ(found, departing);
}

// An amount is shown with as many decimals as its currency has, in every currency of the table:
// yen with none ("500 ¥", never "500,00 ¥"), the Omani rial with three, the euro with two; the
// user's locale and the symbol's place as for any amount.
TEST_F(KvCCurrencyManagerTest, AmountsShowTheDecimalsOfTheirCurrency) {
  QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
  // Puts the symbol after the number for every currency; the loop below depends on this when it
  // cuts the symbol off.
  defaults().setIntegerForKey(0, KvCCurrencyManager::kPositionKey);
  defaults().removeObjectForKey(KvCCurrencyManager::kIllustrationKey);
  KvCCurrencyManager manager;
  // One decimal digit makes the padding visible: it grows to ",500" for the rial and ",50" for the
  // euro.
  const kvp::Decimal amount = kvp::Decimal::fromString(u"-1234.5");
  EXPECT_EQ(
      manager.standardAmountStringWithAndCurrencyCode(kvp::Decimal(500), QStringLiteral("JPY")),
      QStringLiteral("500 \u00A5"));
  EXPECT_EQ(manager.standardAmountStringWithAndCurrencyCode(amount, QStringLiteral("OMR")),
            QStringLiteral("-1.234,500 RO"));
  EXPECT_EQ(manager.standardAmountStringWithAndCurrencyCode(amount, QStringLiteral("EUR")),
            QStringLiteral("-1.234,50 \u20AC"));
  for (const auto& currency : KvCCurrencyMaker::createAllCurrencies()) {
    SCOPED_TRACE(currency->iso_code().toStdString());
    const int decimals = KvCCurrencyMaker::amountFormsOf(currency->iso_code()).minorUnitDigits;
    const QString shown = manager.standardAmountStringWithAndCurrency(amount, currency.get());
    // Cuts at the last space, which leaves the number only while the symbol comes last and holds
    // no space itself.
    const QString number = shown.left(shown.lastIndexOf(u' '));
    // German texts group with dots, so a comma can only start the decimals. In "-1.234,500" it is
    // at index 6 of 10 characters, and 10 - 6 - 1 gives 3; no comma at all means 0 decimals.
    const qsizetype comma = number.indexOf(u',');
    EXPECT_EQ(comma < 0 ? 0 : number.size() - comma - 1, decimals) << shown.toStdString();
  }
  defaults().removeObjectForKey(KvCCurrencyManager::kPositionKey);
}

TEST_F(KvCCurrencyManagerTest, SettingNotificationsReadTheKeysAgainAndAskForARedraw) {
  QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  KvCCurrencyManager manager;
  // With both keys absent, en_US starts with the symbol on the left and with symbols instead of
  // codes.
  EXPECT_FALSE(manager.symbolsRight());
  EXPECT_TRUE(manager.useSymbolsInsteadOfCodesInStrings());
  kvp::NotificationCenter& center = kvp::NotificationCenter::defaultCenter();
  int redraws = 0;
  const auto token = center.addObserver(KvCCurrencyManager::kAmountStringShouldRedrawNotification,
                                        nullptr, [&](const kvp::Notification& n) {
                                          EXPECT_EQ(n.sender, nullptr);
                                          EXPECT_TRUE(n.userInfo.isEmpty());
                                          ++redraws;
                                        });
  // Every manager alive in this process (the shared one too, once an earlier test made it)
  // asks for its own redraw: count what one post brings.
  center.post(KvCCurrencyManager::kPositionChangedNotification);
  // Taken as the unit for the later counts, because the number of living managers depends on which
  // tests ran before.
  const int perPost = redraws;
  ASSERT_GE(perPost, 1);
  redraws = 0;
  // Changed without the notification: no effect yet.
  defaults().setIntegerForKey(0, KvCCurrencyManager::kPositionKey);
  // The manager answers from what it read earlier, so the stored 0 stays invisible until the post
  // below. The checks right after each post also rely on the observers having run before post()
  // returns.
  EXPECT_FALSE(manager.symbolsRight());
  center.post(KvCCurrencyManager::kPositionChangedNotification);
  EXPECT_TRUE(manager.symbolsRight());
  EXPECT_EQ(redraws, perPost);
  defaults().setIntegerForKey(2, KvCCurrencyManager::kPositionKey);  // any value but 0: before
  center.post(KvCCurrencyManager::kPositionChangedNotification);
  EXPECT_FALSE(manager.symbolsRight());
  defaults().removeObjectForKey(
      KvCCurrencyManager::kPositionKey);  // absent: unchanged, still redrawn
  center.post(KvCCurrencyManager::kPositionChangedNotification);
  EXPECT_FALSE(manager.symbolsRight());
  // Three position posts since the counter was cleared. The two illustration posts further down
  // bring the total to five.
  EXPECT_EQ(redraws, 3 * perPost);

  defaults().setIntegerForKey(1, KvCCurrencyManager::kIllustrationKey);
  center.post(KvCCurrencyManager::kIllustrationChangedNotification);
  EXPECT_FALSE(manager.useSymbolsInsteadOfCodesInStrings());
  // The code takes the symbol's place on the left, since the position is still "before" from the
  // last post.
  EXPECT_EQ(manager.standardAmountStringWithAndCurrencyCode(kvp::Decimal(5), QStringLiteral("EUR")),
            "EUR 5.00");
  defaults().setIntegerForKey(0, KvCCurrencyManager::kIllustrationKey);
  center.post(KvCCurrencyManager::kIllustrationChangedNotification);
  EXPECT_TRUE(manager.useSymbolsInsteadOfCodesInStrings());
  EXPECT_EQ(redraws, 5 * perPost);
  // The observer refers to `redraws` on this stack frame, so it has to be removed before the test
  // returns.
  center.removeObserver(token);
}

TEST_F(KvCCurrencyManagerTest, ManagerGoneStopsObserving) {
  // Compared with the count before and not with zero, because the shared manager from an earlier
  // test may still be observing.
  const int before = kvp::NotificationCenter::defaultCenter().observerCount();
  { KvCCurrencyManager manager; }
  EXPECT_EQ(kvp::NotificationCenter::defaultCenter().observerCount(), before);
}

TEST_F(KvCCurrencyManagerTest, LookUpsAndTextsFromSeveralThreads) {
  KvCCurrencyManager manager;
  // Looked up before the threads start, so every later lookup, in either letter case, can be
  // compared with this one pointer.
  const auto expected = manager.currencyForIsoCode(QStringLiteral("JPY"));
  std::vector<std::thread> threads;
  // One counter per thread, so none needs a lock; they are read only after all threads have been
  // joined.
  std::vector<int> failures(6, 0);
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        if (manager.currencyForIsoCode(i % 2 ? QStringLiteral("jpy") : QStringLiteral("JPY")) !=
            expected)
          ++failures[t];
        if (manager.standardAmountStringWithAndCurrencyCode(kvp::Decimal(i), QStringLiteral("JPY"))
                .isEmpty())
          ++failures[t];
        // The first thread keeps renaming the shared object while the others read its name. Both
        // names have text, so an empty one can only come from a broken read.
        if (t == 0)
          expected->setName(i % 2 ? QStringLiteral("Yen") : QStringLiteral("Japanese Yen"));
        else if (expected->name().isEmpty())
          ++failures[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (const int f : failures) EXPECT_EQ(f, 0);
}

// The shared registry made first by a worker thread observes the settings on the main thread.
TEST_F(KvCCurrencyManagerTest, SharedRegistryMadeOnAWorkerObservesOnTheMainThread) {
  KvCCurrencyManager* shared = nullptr;
  // Joined at once, so the pointer is set before it is read here.
  std::thread([&shared] { shared = &KvCCurrencyManager::sharedManager(); }).join();
  ASSERT_TRUE(shared);
  // Runs whatever the creation on the worker queued for this thread, before the posts below depend
  // on it.
  QCoreApplication::processEvents();
  // Set explicitly: an earlier test in this process may have made the shared registry already.
  defaults().setIntegerForKey(0, KvCCurrencyManager::kPositionKey);
  kvp::NotificationCenter::defaultCenter().post(KvCCurrencyManager::kPositionChangedNotification);
  EXPECT_TRUE(shared->symbolsRight());
  // Both values are tried because the starting state is unknown: whichever side was set before,
  // one of the two posts has to change it.
  defaults().setIntegerForKey(1, KvCCurrencyManager::kPositionKey);
  kvp::NotificationCenter::defaultCenter().post(KvCCurrencyManager::kPositionChangedNotification);
  EXPECT_FALSE(shared->symbolsRight());
  EXPECT_EQ(&KvCCurrencyManager::sharedManager(), shared);
}

// Names come from the localisation tables when they have the key, else from the table rows.
TEST_F(KvCCurrencyManagerTest, LocalisedNames) {
  QTemporaryDir resources;
  ASSERT_TRUE(QDir(resources.path()).mkpath(QStringLiteral("localization/en")));
  // The file object closes at the end of each call, so the content is on disk before any table is
  // read.
  const auto write = [&](const char* table, const QByteArray& content) {
    QFile file(resources.filePath(
        QStringLiteral("localization/en/%1.strings").arg(QString::fromLatin1(table))));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  };
  // Each currency gets only one of its two keys, which shows that the fallback works per key: the
  // euro keeps "Cent" and the franc keeps "Swiss Franc".
  write("KvCCurrencies", "\"EUR_NAME\" = \"Euro (EU)\";\n\"CHF_SUBUNIT_NAME\" = \"Centime\";\n");
  write("KvCCountries", "\"DE_NAME\" = \"Deutschland\";\n");
  // The folder changes first and the reset follows, so that names are looked up in the new tables
  // and not in ones loaded earlier.
  kvp::Bundle::setResourcesFolderForTesting(resources.path());
  kvp::Localization::reset();
  const auto euro = KvCCurrencyMaker::createCurrency(QStringLiteral("EUR"));
  EXPECT_EQ(euro->name(), "Euro (EU)");
  EXPECT_EQ(euro->subunit_name(), "Cent");
  const auto franc = KvCCurrencyMaker::createCurrency(QStringLiteral("CHF"));
  EXPECT_EQ(franc->name(), "Swiss Franc");
  EXPECT_EQ(franc->subunit_name(), "Centime");
  KvCCountryManager countries;
  // Text search follows the localised name, again without regard to case, while fallback_name()
  // stays with the English one from the table.
  const auto germany = countries.findMatchingCountryForString(QStringLiteral("deutschland"));
  ASSERT_TRUE(germany);
  EXPECT_EQ(germany->iso_code(), "DE");
  EXPECT_EQ(germany->fallback_name(), "Germany");
  // Undone before the temporary folder is deleted, since later tests in this process expect the
  // names from the table rows.
  kvp::Bundle::setResourcesFolderForTesting(QString());
  kvp::Localization::reset();
}

}  // namespace
