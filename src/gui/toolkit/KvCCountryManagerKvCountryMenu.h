#pragma once

class KvCCountryManager;
class KvMenu;

// The countries menu the settings and editors offer: "no country" (tag -1), then the countries
// the registry keeps in its cache, the preferred countries not among them, and all the rest,
// each group sorted by localised name and set off by separators. Items carry the banking
// country code as tag and have no action (callers react to the selection by tag). Looking at
// the registry fills no cache. Main thread only.
class KvCCountryManagerKvCountryMenu {
 public:
  KvCCountryManagerKvCountryMenu() = delete;

  // A new menu owned by the caller.
  static KvMenu* countriesMenu(KvCCountryManager& manager);
};
