/*
 * Checks the country table and the ways of finding a country in it: by ISO code, by banking code,
 * by free text and from the current locale. The maker builds countries straight from the table,
 * while the manager adds tolerance for letter case and keeps one object per code. Many checks
 * therefore compare pointers and not just contents, including one where several threads ask for
 * the same country at once.
 */
#include "KvCCountryMaker.h"
#include "KvCCountryManager.h"

#include <QtCore/QLocale>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The standard country depends on the locale: each test sets it and puts it back.
class KvCCountryManagerTest : public testing::Test {
 protected:
  // The default locale is shared by the whole process, so a test that changes it midway relies on
  // TearDown() to undo that.
  void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("de_DE"))); }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(KvCCountryManagerTest, TableOrderAndCodes) {
  const auto all = KvCCountryManager().allCountries();
  ASSERT_EQ(all.size(), 69u);
  EXPECT_EQ(all.front()->iso_code(), "BE");
  EXPECT_EQ(all.back()->iso_code(), "NZ");
  // The maker wants the exact upper-case code: "DE" gives a country and "de" none, although the
  // manager accepts both.
  const auto germany = KvCCountryMaker::createCountry(QStringLiteral("DE"));
  ASSERT_TRUE(germany);
  EXPECT_EQ(germany->hbci_code(), 280);
  EXPECT_EQ(germany->currency_code(), "EUR");
  EXPECT_EQ(germany->fallback_name(), "Germany");
  EXPECT_EQ(germany->name(), "Germany");  // no localised table: the fallback name
  EXPECT_FALSE(KvCCountryMaker::createCountry(QStringLiteral("de")));
  EXPECT_FALSE(KvCCountryMaker::createCountry(QStringLiteral("ZA")));
}

TEST_F(KvCCountryManagerTest, LookUpByIsoCodeKeepsOneObjectPerCode) {
  KvCCountryManager manager;
  const auto de = manager.countryForIsoCode(QStringLiteral("de"));
  ASSERT_TRUE(de);
  // Compares the pointers: every spelling has to lead to the very same object, not to an equal
  // copy.
  EXPECT_EQ(manager.countryForIsoCode(QStringLiteral("DE")), de);
  EXPECT_EQ(manager.countryForIsoCode(QStringLiteral("De")), de);
  EXPECT_FALSE(manager.countryForIsoCode(QStringLiteral("XY")));
  EXPECT_FALSE(manager.countryForIsoCode(QString()));
  // Without caching every call makes a new, equal object.
  const auto a = manager.countryForIsoCodeCacheCountry(QStringLiteral("FR"), false);
  const auto b = manager.countryForIsoCodeCacheCountry(QStringLiteral("FR"), false);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_TRUE(a->isEqual(*b));
  EXPECT_EQ(a->hash(), 250);
}

TEST_F(KvCCountryManagerTest, LookUpByBankingCode) {
  KvCCountryManager manager;
  // A null `iso` marks a code that must find nothing. Germany is found by 280 and not by 276,
  // Australia by 30 and not by 36.
  struct Case {
    qint64 code;
    const char* iso;
  } const cases[] = {{280, "DE"},    {30, "AU"},    {40, "AT"},
                     {276, nullptr}, {36, nullptr}, {0, nullptr}};
  for (const Case& c : cases) {
    const auto country = manager.countryForHBCICode(c.code);
    if (c.iso) {
      ASSERT_TRUE(country) << c.code;
      EXPECT_EQ(country->iso_code(), c.iso);
      EXPECT_EQ(manager.countryForIsoCode(QString::fromLatin1(c.iso)), country);  // now cached
    } else {
      EXPECT_FALSE(country) << c.code;
    }
  }
}

TEST_F(KvCCountryManagerTest, StandardCountryFollowsTheLocale) {
  EXPECT_EQ(KvCCountryManager::standardCountry()->iso_code(), "DE");
  // ZA is not in the table, so the answer falls back to US. For fr_CH below, the territory decides
  // and not the language.
  QLocale::setDefault(QLocale(QStringLiteral("en_ZA")));
  EXPECT_EQ(KvCCountryManager::standardCountry()->iso_code(), "US");
  QLocale::setDefault(QLocale(QStringLiteral("fr_CH")));
  EXPECT_EQ(KvCCountryManager::standardCountry()->iso_code(), "CH");
}

TEST_F(KvCCountryManagerTest, CountryNamedByText) {
  KvCCountryManager manager;
  for (const char* text : {"de", "DE", "germany", "Germany", "GERMANY"}) {
    const auto country = manager.findMatchingCountryForString(QString::fromLatin1(text));
    ASSERT_TRUE(country) << text;
    EXPECT_EQ(country->iso_code(), "DE") << text;
  }
  EXPECT_EQ(
      manager.findMatchingCountryForString(QStringLiteral("United States of America"))->iso_code(),
      "US");
  // Only a whole code or name matches: a leading space or a single letter is refused, and so is
  // the German name while no localised table supplies it.
  for (const char* text : {" Germany", "G", "Deutschland", "", "XX"})
    EXPECT_FALSE(manager.findMatchingCountryForString(QString::fromLatin1(text))) << text;
}

TEST_F(KvCCountryManagerTest, ThreadsRacingForTheFirstLookUpGetOneObject) {
  KvCCountryManager manager;
  // Sized before the threads start, so each one writes its own element and no lock is needed.
  std::vector<std::shared_ptr<KvCCountry>> results(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&manager, &results, i] {
      // Even threads search by number and odd ones by code, so both paths race to create the same
      // country.
      results[i] =
          i % 2 ? manager.countryForIsoCode(QStringLiteral("it")) : manager.countryForHBCICode(380);
    });
  for (std::thread& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, results.front());
  EXPECT_EQ(results.front()->iso_code(), "IT");
}

}  // namespace
