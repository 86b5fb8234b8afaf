#include "KvCMinorUnitText.h"

#include "KvCCurrencyMaker.h"
#include "KvCNumberFormatter.h"

#include <map>
#include <memory>
#include <mutex>

// The shared amount formatter's text of `amount` with the decimals of the currency of `isoCode`:
// none for the yen, three for the Omani rial, the shared formatter itself for two. A formatter
// per number of decimals, following every setting of the shared one as it is now (the user's
// locale among them); one lock, as the budget thread formats too.
QString KvCMinorUnitText::numberText(const kvp::Decimal& amount, const QString& isoCode) {
  using Setting = kvp::NumberFormatter::Setting;
  KvCNumberFormatter* shared = KvCNumberFormatter::standardNumberFormatter();
  const int digits = KvCCurrencyMaker::amountFormsOf(isoCode.toUpper()).minorUnitDigits;
  if (digits < 0 || digits == 2) return shared->stringFromNumber(amount);
  static std::mutex lock;
  static std::map<int, std::unique_ptr<kvp::NumberFormatter>> formatters;
  const std::lock_guard guard(lock);
  std::unique_ptr<kvp::NumberFormatter>& formatter = formatters[digits];
  if (!formatter) formatter = std::make_unique<kvp::NumberFormatter>();
  for (int s = 0; s <= int(Setting::RoundingBehavior); ++s) {
    const auto setting = Setting(s);
    if (setting == Setting::MinimumFractionDigits || setting == Setting::MaximumFractionDigits)
      continue;
    const QVariant value = shared->settingValue(setting);
    if (formatter->settingValue(setting) != value) formatter->setSettingValue(setting, value);
  }
  if (formatter->minimumFractionDigits() != digits) formatter->setMinimumFractionDigits(digits);
  if (formatter->maximumFractionDigits() != digits) formatter->setMaximumFractionDigits(digits);
  return formatter->stringFromNumber(amount);
}
