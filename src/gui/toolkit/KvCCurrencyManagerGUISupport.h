#pragma once

class KvCCurrencyManager;
class KvMenu;

// The currencies menu the settings and editors offer: the current locale's currency, then the
// US dollar and the euro (each once), a separator, then every other currency by ISO code. Items
// read "EUR - Euro [€]" and carry the
// ISO number as tag; they have no action (callers react to the selection by tag). Main thread only.
class KvCCurrencyManagerGUISupport {
 public:
  KvCCurrencyManagerGUISupport() = delete;

  // The command name of a currency chosen from the menu, for the items' actions.
  static constexpr const char* kChangeCurrencyCommand = "changeCurrency:";

  // A new menu owned by the caller.
  static KvMenu* currenciesMenu(const KvCCurrencyManager& manager);
};
