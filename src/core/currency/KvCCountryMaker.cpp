/*
 * Builds country objects from a table compiled into the program, either one by ISO code or all in
 * table order. Both ways go through makeCountry, so a row gives the same property values whichever
 * is used. Nothing is cached: each call makes new objects, and changing one through its setters
 * affects neither the table nor objects made earlier.
 */
#include "KvCCountryMaker.h"

#include <iterator>

namespace {

// Plain pointers to string literals keep the table a compile-time constant; the conversion to
// QString happens only when a country is made.
struct CountryRow {
  const char* isoCode;
  const char* fallbackName;
  const char* currencyCode;
  qint64 hbciCode;  // ISO 3166 numeric, except Germany 280 and Australia 30 as stored accounts hold
                    // them
};

// Write numeric codes without leading zeros, because C++ reads such numbers as octal: Austria as
// 040 would become 32, which is Argentina's code, and Albania as 008 would not compile. The order
// of the rows is the order in which createAllCountries returns them.
constexpr CountryRow kCountryRows[] = {
    {"BE", "Belgium", "EUR", 56},       {"BG", "Bulgaria", "BGN", 100},
    {"DK", "Denmark", "DKK", 208},      {"DE", "Germany", "EUR", 280},
    {"EE", "Estonia", "EUR", 233},      {"FI", "Finland", "EUR", 246},
    {"FR", "France", "EUR", 250},       {"GR", "Greece", "EUR", 300},
    {"IE", "Ireland", "EUR", 372},      {"IT", "Italy", "EUR", 380},
    {"LV", "Latvia", "LVL", 428},       {"LT", "Lithuania", "LTL", 440},
    {"LU", "Luxembourg", "EUR", 442},   {"MT", "Malta", "EUR", 470},
    {"NL", "Netherlands", "EUR", 528},  {"AT", "Austria", "EUR", 40},
    {"PL", "Poland", "PLN", 616},       {"PT", "Portugal", "EUR", 620},
    {"RO", "Romania", "RON", 642},      {"SE", "Sweden", "SEK", 752},
    {"SK", "Slovakia", "EUR", 703},     {"SI", "Slovenia", "EUR", 705},
    {"ES", "Spain", "EUR", 724},        {"CZ", "Czech Republic", "CZK", 203},
    {"HU", "Hungary", "HUF", 348},      {"GB", "United Kingdom", "GBP", 826},
    {"CY", "Cyprus", "EUR", 196},       {"AL", "Albania", "ALL", 8},
    {"AD", "Andorra", "EUR", 20},       {"BA", "Bosnia and Herzegovina", "BAM", 70},
    {"IS", "Iceland", "ISK", 352},      {"KZ", "Kazakhstan", "KZT", 398},
    {"HR", "Croatia", "HRK", 191},      {"LI", "Liechtenstein", "CHF", 438},
    {"MK", "Macedonia", "MKD", 807},    {"MD", "Moldova", "MDL", 498},
    {"MC", "Monaco", "EUR", 492},       {"ME", "Montenegro", "EUR", 499},
    {"NO", "Norway", "NOK", 578},       {"RU", "Russia", "RUB", 643},
    {"SM", "San Marino", "EUR", 674},   {"CH", "Switzerland", "CHF", 756},
    {"VA", "Vatican City", "EUR", 336}, {"RS", "Serbia", "RSD", 688},
    {"TR", "Turkey", "TRY", 792},       {"UA", "Ukraine", "UAH", 804},
    {"BY", "Belarus", "BYR", 112},      {"CA", "Canada", "CAD", 124},
    {"MX", "Mexico", "MXN", 484},       {"US", "United States of America", "USD", 840},
    {"GL", "Greenland", "DKK", 304},    {"AR", "Argentina", "ARS", 32},
    {"AW", "Aruba", "AWG", 533},        {"BO", "Bolivia", "BOB", 68},
    {"BQ", "Bonaire", "USD", 535},      {"BR", "Brazil", "BRL", 76},
    {"CN", "China", "CNY", 156},        {"TW", "Taiwan", "TWD", 158},
    {"JP", "Japan", "JPY", 392},        {"KP", "North Korea", "KPW", 408},
    {"KR", "South Korea", "KRW", 410},  {"IN", "India", "INR", 356},
    {"IQ", "Iraq", "IQD", 368},         {"IR", "Iran", "IRR", 364},
    {"IL", "Israel", "ILS", 376},       {"AF", "Afghanistan", "AFN", 4},
    {"KG", "Kyrgyzstan", "KGS", 417},   {"AU", "Australia", "AUD", 30},
    {"NZ", "New Zealand", "NZD", 554},
};
// Stops the build when a row is added or dropped without adjusting the count. It does not notice a
// duplicate or mistyped code.
static_assert(std::size(kCountryRows) == 69);

std::shared_ptr<KvCCountry> makeCountry(const CountryRow& row) {
  auto country = std::make_shared<KvCCountry>(QString::fromLatin1(row.isoCode),
                                              QString::fromUtf8(row.fallbackName),
                                              QString::fromLatin1(row.currencyCode));
  // The constructor takes no numeric code, so it has to be set here; otherwise it would stay 0,
  // and hash(), which returns it, would be 0 for every country.
  country->setHbci_code(row.hbciCode);
  return country;
}

}  // namespace

std::shared_ptr<KvCCountry> KvCCountryMaker::createCountry(const QString& isoCode) {
  // A linear search with an exact, case-sensitive comparison: "DE" finds Germany, while "de",
  // "DEU" or an empty code runs through the table and gives null. If a code stood in two rows, the
  // first would win.
  for (const CountryRow& row : kCountryRows)
    if (isoCode == QLatin1StringView(row.isoCode)) return makeCountry(row);
  return nullptr;
}

std::vector<std::shared_ptr<KvCCountry>> KvCCountryMaker::createAllCountries() {
  std::vector<std::shared_ptr<KvCCountry>> all;
  all.reserve(std::size(kCountryRows));
  for (const CountryRow& row : kCountryRows) all.push_back(makeCountry(row));
  return all;
}
