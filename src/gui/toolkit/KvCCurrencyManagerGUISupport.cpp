/*
 * Builds the currency pop-up menu from a short leading group and a sorted remainder. The leading
 * group is gathered first, and the same equality test that keeps it free of duplicates later keeps
 * its members out of the remainder.
 */
#include "KvCCurrencyManagerGUISupport.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvMenu.h"
#include "KvMenuItem.h"

KvMenu* KvCCurrencyManagerGUISupport::currenciesMenu(const KvCCurrencyManager& manager) {
  auto* menu = new KvMenu;
  std::vector<std::shared_ptr<KvCCurrency>> leading;
  // Captures the list by reference, so each call sees the entries added so far.
  const auto isLeading = [&leading](const KvCCurrency& currency) {
    return std::any_of(leading.begin(), leading.end(), [&currency](const auto& other) {
      return other->isEqualToCurrency(currency);
    });
  };
  if (auto local = manager.currencyForCurrentLocale()) leading.push_back(local);
  // With a US locale the dollar is already in the list, so the group becomes USD, EUR; with a
  // Swiss one it becomes CHF, USD, EUR.
  for (const char* code : {"USD", "EUR"}) {
    auto currency = manager.currencyForIsoCode(QString::fromLatin1(code));
    if (currency && !isLeading(*currency)) leading.push_back(currency);
  }
  const auto addItem = [menu](const KvCCurrency& currency) {
    auto* item = new KvMenuItem(QStringLiteral("%1 - %2 [%3]")
                                    .arg(currency.iso_code(), currency.name(), currency.symbol()));
    item->setTag(qint64(currency.iso_num()));
    menu->addItem(item);
  };
  for (const auto& currency : leading) addItem(*currency);
  if (!leading.empty()) menu->addSeparator();
  std::vector<std::shared_ptr<KvCCurrency>> rest;
  for (const auto& currency : manager.allCurrencies()) {
    if (currency && !isLeading(*currency)) rest.push_back(currency);
  }
  std::stable_sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) {
    return a->iso_code().compare(b->iso_code(), Qt::CaseInsensitive) < 0;
  });
  for (const auto& currency : rest) addItem(*currency);
  return menu;
}
