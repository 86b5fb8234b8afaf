/*
 * Builds the country pop-up menu as groups of items set off by separators. The registry's full
 * list is read once; countries whose cached object exists form the first group, a fixed list of
 * codes the second, and whatever neither holds the last. Every registry look-up passes false for
 * caching, so building the menu leaves the cache as it was.
 */
#include "KvCCountryManagerKvCountryMenu.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "KvCCountry.h"
#include "KvCCountryManager.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "Localization.h"

namespace {

using Countries = std::vector<std::shared_ptr<KvCCountry>>;

// The registry answers no list of its cache. A cached country is the one object the registry
// hands out for its code, while a look-up that does not cache makes a new object each time; two
// such look-ups tell the cases apart without filling the cache.
bool isCached(KvCCountryManager& manager, const QString& isoCode) {
  // Both pointers stay alive until the comparison, so two separately made objects cannot share an
  // address by reuse of freed memory.
  const auto first = manager.countryForIsoCodeCacheCountry(isoCode, false);
  const auto second = manager.countryForIsoCodeCacheCountry(isoCode, false);
  return first && first == second;
}

// Compares by ISO code, not by pointer, because uncached look-ups give a new object for the same
// country.
bool contains(const Countries& list, const KvCCountry& country) {
  return std::any_of(list.begin(), list.end(), [&country](const auto& other) {
    return other->iso_code() == country.iso_code();
  });
}

void sortByName(Countries& list) {
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return a->name().compare(b->name(), Qt::CaseInsensitive) < 0;
  });
}

// The list is taken by value, so sorting it leaves the caller's group in its own order.
void addItems(KvMenu& menu, Countries list) {
  sortByName(list);
  for (const auto& country : list) {
    auto* item = new KvMenuItem(country->name());
    item->setTag(country->hbci_code());
    menu.addItem(item);
  }
}

}  // namespace

KvMenu* KvCCountryManagerKvCountryMenu::countriesMenu(KvCCountryManager& manager) {
  auto* menu = new KvMenu;
  auto* none = new KvMenuItem(kvp::Localization::localizedStringOrEmpty(
      QStringLiteral("_NO_COUNTRY"), QStringLiteral("KvCCountries")));
  // The tag -1 lets a caller tell this entry apart by tag.
  none->setTag(-1);
  menu->addItem(none);
  menu->addSeparator();

  const Countries all = manager.allCountries();
  Countries cached;
  for (const auto& country : all) {
    if (country && isCached(manager, country->iso_code())) {
      cached.push_back(manager.countryForIsoCodeCacheCountry(country->iso_code(), false));
    }
  }
  if (!cached.empty()) {
    addItems(*menu, cached);
    menu->addSeparator();
  }

  Countries preferred;
  // The order of the codes has no effect on the menu, as addItems sorts the group by name.
  for (const char* code : {"DE", "AT", "US", "GB", "FR", "ES", "NL", "BE", "CH", "RU",
                           "AU", "IT", "PL", "BR", "CA", "CZ", "PT", "CN", "MX", "IE"}) {
    auto country = manager.countryForIsoCodeCacheCountry(QString::fromLatin1(code), false);
    if (country && !contains(cached, *country)) preferred.push_back(country);
  }
  if (!preferred.empty()) {
    addItems(*menu, preferred);
    menu->addSeparator();
  }

  Countries rest;
  for (const auto& country : all) {
    if (country && !contains(cached, *country) && !contains(preferred, *country))
      rest.push_back(country);
  }
  addItems(*menu, rest);
  return menu;
}
