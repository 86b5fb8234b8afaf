#pragma once

#include "Decimal.h"
#include "KvCAmountCharacters.h"
#include "KvCCurrency.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Looks up the currencies of the fixed table and turns amounts into display text.
//
// All currency objects of the table are made when the registry is made and the map of them is
// never changed afterwards, so look-ups by code need no lock and are safe from any thread (the
// budget computation looks up on its worker thread). The two display flags are atomic: they are
// changed on the main thread and read anywhere. Make a registry and let it go on the main
// thread: it observes the two display-setting notifications there. Copying is switched off.
class KvCCurrencyManager {
 public:
  // User defaults written by the preferences: 0 after the number, 1 before it; 0 symbol, 1 code.
  static const QString kPositionKey;      // "KvAppSettingsCurrencyInStringPositionKey"
  static const QString kIllustrationKey;  // "KvAppSettingsCurrencyIllustrationTypeKey"
  // Posted by the preferences after a change of the matching key.
  static const QString
      kPositionChangedNotification;  // "KvAppSettingsCurrencyPositionInStringsChangedNotification"
  static const QString
      kIllustrationChangedNotification;  // "KvAppSettingsCurrencyIllustrationTypeChangedNotification"
  // Posted (no sender, no user info) after either display setting was read again.
  static const QString
      kAmountStringShouldRedrawNotification;  // "KvAmountStringShouldRedrawNotification"

  // The process-wide registry, created on the first call (from any thread) and kept until the
  // process ends.
  static KvCCurrencyManager& sharedManager();
  // The shared registry's currencyForIsoCode (the class-level look-up).
  static std::shared_ptr<KvCCurrency> sharedCurrencyForIsoCode(const QString& isoCode);
  // The currency an amount of an account in `isoCode` lands in, for the readers of amounts: the
  // code, the table's symbol and every currency's code and symbol; only the code for a code
  // outside the table, nothing for an empty code.
  static KvCAmountCharacters::LandingCurrency landingCurrencyForIsoCode(const QString& isoCode);

  // Reads the display settings from the standard user defaults and starts observing them.
  KvCCurrencyManager();
  ~KvCCurrencyManager();
  KvCCurrencyManager(const KvCCurrencyManager&) = delete;
  KvCCurrencyManager& operator=(const KvCCurrencyManager&) = delete;

  // The registry's one object for a letter code in any case; null for a null code or one
  // outside the table.
  std::shared_ptr<KvCCurrency> currencyForIsoCode(const QString& isoCode) const;
  // A new object of the first row with that ISO number (not the registry's object); null when
  // no row has it.
  std::shared_ptr<KvCCurrency> currencyForIsoNum(quint64 isoNum) const;
  // New objects of all rows, in table order.
  std::vector<std::shared_ptr<KvCCurrency>> allCurrencies() const;
  // The registry's object for the currency of the current locale (QLocale()); null when the
  // locale has no currency or it is not in the table.
  std::shared_ptr<KvCCurrency> currencyForCurrentLocale() const;

  // The display text of an amount: the shared standard number formatter's text (user's locale,
  // two fraction digits) with the currency's symbol or the code, before or after it with one
  // space. No amount gives ""; a null or empty code gives the number alone; a code outside the
  // table is shown as given.
  QString standardAmountStringWithAndCurrencyCode(const std::optional<kvp::Decimal>& amount,
                                                  const QString& currencyCode) const;
  // The same with a currency object (its symbol or its code); a null currency gives the number.
  QString standardAmountStringWithAndCurrency(const std::optional<kvp::Decimal>& amount,
                                              const KvCCurrency* currency) const;

  bool symbolsRight() const { return m_symbolsRight.load(std::memory_order_relaxed); }
  void setSymbolsRight(bool right) { m_symbolsRight.store(right, std::memory_order_relaxed); }
  bool useSymbolsInsteadOfCodesInStrings() const {
    return m_useSymbols.load(std::memory_order_relaxed);
  }
  void setUseSymbolsInsteadOfCodesInStrings(bool use) {
    m_useSymbols.store(use, std::memory_order_relaxed);
  }

  // The observers of the two setting notifications: read the key again (present and not 0:
  // before the number / letter codes; present and 0: after / symbols; absent: unchanged), then
  // post kAmountStringShouldRedrawNotification.
  void currencyPositionChanged();
  void currencyIllustrationType();

 private:
  struct ObserveLater {};
  explicit KvCCurrencyManager(ObserveLater);
  void observeSettings();
  QString joined(const QString& number, const QString& shown) const;

  QHash<QString, std::shared_ptr<KvCCurrency>>
      m_cache;  // filled in the constructor, then read-only
  std::atomic<bool> m_symbolsRight{true};
  std::atomic<bool> m_useSymbols{true};
  std::vector<std::uint64_t> m_observerTokens;
};
