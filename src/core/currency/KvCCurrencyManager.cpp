/*
 * Keeps a hash of the known currencies by letter code and turns amounts into texts with a symbol
 * or code before or after the number. The constructor fills the hash and reads the two display
 * settings; observers then follow later changes, update the flags and ask for amounts to be
 * redrawn. The formatting methods read those flags on each call. For amount input, the registry
 * also bundles a currency's signs with the marks of the whole table.
 */
#include "KvCCurrencyManager.h"

#include "KvCCurrencyMaker.h"
#include "KvCMinorUnitText.h"
#include "KvCNumberFormatter.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QThread>

#include <algorithm>

// A stored 1 puts the symbol or code before the number; a change to 0 puts it after.
const QString KvCCurrencyManager::kPositionKey =
    QStringLiteral("KvAppSettingsCurrencyInStringPositionKey");
// A stored 1 shows letter codes; a change to 0 shows symbols.
const QString KvCCurrencyManager::kIllustrationKey =
    QStringLiteral("KvAppSettingsCurrencyIllustrationTypeKey");
const QString KvCCurrencyManager::kPositionChangedNotification =
    QStringLiteral("KvAppSettingsCurrencyPositionInStringsChangedNotification");
const QString KvCCurrencyManager::kIllustrationChangedNotification =
    QStringLiteral("KvAppSettingsCurrencyIllustrationTypeChangedNotification");
const QString KvCCurrencyManager::kAmountStringShouldRedrawNotification =
    QStringLiteral("KvAmountStringShouldRedrawNotification");

KvCCurrencyManager& KvCCurrencyManager::sharedManager() {
  static KvCCurrencyManager* const shared = [] {
    static KvCCurrencyManager instance(ObserveLater{});
    // The budget thread may be the first user; notifications are observed on the main thread.
    QCoreApplication* const application = QCoreApplication::instance();
    // Away from the main thread the registration is queued to the application's event loop. The
    // registry itself is complete and can be used before that call has run.
    if (!application || QThread::currentThread() == application->thread())
      instance.observeSettings();
    else
      QMetaObject::invokeMethod(
          application, [] { instance.observeSettings(); }, Qt::QueuedConnection);
    return &instance;
  }();
  return *shared;
}

std::shared_ptr<KvCCurrency> KvCCurrencyManager::sharedCurrencyForIsoCode(const QString& isoCode) {
  return sharedManager().currencyForIsoCode(isoCode);
}

namespace {

// The words of a currency's name that may stand for it beside an amount: those of two letters
// or more that begin with a capital ("Euro", "US", "Dollar"), not "and" or "(Yuán)"'s brackets.
QStringList nameWords(const QString& name) {
  QStringList words;
  for (qsizetype i = 0; i < name.size();) {
    if (!KvCAmountCharacters::isWordLetter(name[i])) {
      ++i;
      continue;
    }
    qsizetype end = i;
    while (end < name.size() && KvCAmountCharacters::isWordLetter(name[end])) ++end;
    // From "US Dollar" this keeps "US" and "Dollar". The text at i is a word letter here, so end
    // lies beyond i and the loop moves on.
    if (end - i >= 2 && name[i].isUpper()) words.append(name.sliced(i, end - i));
    i = end;
  }
  return words;
}

// The marks of every currency of the table, made once: the table never changes. The name of a
// hundredth part counts only where the currency has a hundred of them; "10 Baisa" or "-" name
// none.
std::shared_ptr<const std::vector<KvCAmountCharacters::CurrencyMark>> currencyMarks() {
  using KvCAmountCharacters::MarkKind;
  // Callers on any thread share this one read-only list, so a landing currency carries a pointer
  // instead of its own copy.
  static const auto marks = [] {
    auto made = std::make_shared<std::vector<KvCAmountCharacters::CurrencyMark>>();
    for (const auto& currency : KvCCurrencyMaker::createAllCurrencies()) {
      const QString code = currency->iso_code();
      made->push_back({code, currency->symbol(), MarkKind::Symbol});
      for (const QString& form : KvCCurrencyMaker::amountFormsOf(code).localForms)
        made->push_back({code, form, MarkKind::Symbol});
      for (const QString& word : nameWords(currency->name()))
        made->push_back({code, word, MarkKind::Word});
      const QString subunit = currency->subunit_name();
      // The division decides between equal names: "Fils" becomes a mark for AED with its 100
      // parts, but not for IQD with 1000.
      if (currency->subunit_division() == 100 && subunit.size() >= 2 &&
          std::all_of(subunit.begin(), subunit.end(), KvCAmountCharacters::isWordLetter))
        made->push_back({code, subunit, MarkKind::Hundredth});
    }
    return std::shared_ptr<const std::vector<KvCAmountCharacters::CurrencyMark>>(std::move(made));
  }();
  return marks;
}
}  // namespace

KvCAmountCharacters::LandingCurrency KvCCurrencyManager::landingCurrencyForIsoCode(
    const QString& isoCode) {
  if (isoCode.isEmpty()) return {};
  if (const std::shared_ptr<KvCCurrency> currency = sharedCurrencyForIsoCode(isoCode)) {
    const KvCCurrencyMaker::AmountForms forms =
        KvCCurrencyMaker::amountFormsOf(currency->iso_code());
    return {currency->iso_code(), currency->symbol(),    currencyMarks(),
            forms.localForms,     forms.minorUnitDigits, forms.lakhGroups};
  }
  // An unknown code is kept in upper case, without symbol or marks: "xyz" gives "XYZ".
  return {isoCode.toUpper(), {}};
}

// Registers its observers at once, on the calling thread; sharedManager uses the other constructor
// to choose the thread itself.
KvCCurrencyManager::KvCCurrencyManager() : KvCCurrencyManager(ObserveLater{}) { observeSettings(); }

KvCCurrencyManager::KvCCurrencyManager(ObserveLater) {
  // The destructor unregisters from the notification centre at exit, so the centre must be
  // made first and thus outlive this registry (statics end in reverse order of construction).
  kvp::NotificationCenter::defaultCenter();
  for (const auto& currency : KvCCurrencyMaker::createAllCurrencies()) {
    const QString code = currency->iso_code();
    // Should a code occur twice in the table, its first row wins.
    if (!m_cache.contains(code)) m_cache.insert(code, currency);
  }

  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const QVariant position = defaults.objectForKey(kPositionKey);
  // Presence is tested apart from the value, so that a stored 0 differs from no setting. Any
  // stored position outranks the territory of the locale.
  if (position.isValid()) {
    if (defaults.integerForKey(kPositionKey) == 1) m_symbolsRight = false;
  } else if (QLocale().territory() == QLocale::UnitedStates) {
    m_symbolsRight = false;  // "$ 1,234.56" is how US amounts read
  }
  if (defaults.objectForKey(kIllustrationKey).isValid() &&
      defaults.integerForKey(kIllustrationKey) == 1)
    m_useSymbols = false;
}

void KvCCurrencyManager::observeSettings() {
  kvp::NotificationCenter& center = kvp::NotificationCenter::defaultCenter();
  // The callbacks capture this, so each token is kept for the destructor to remove.
  m_observerTokens.push_back(
      center.addObserver(kPositionChangedNotification, nullptr,
                         [this](const kvp::Notification&) { currencyPositionChanged(); }));
  m_observerTokens.push_back(
      center.addObserver(kIllustrationChangedNotification, nullptr,
                         [this](const kvp::Notification&) { currencyIllustrationType(); }));
}

KvCCurrencyManager::~KvCCurrencyManager() {
  kvp::NotificationCenter& center = kvp::NotificationCenter::defaultCenter();
  for (const std::uint64_t token : m_observerTokens) center.removeObserver(token);
}

// The hash is filled in the constructor and only read by the look-ups here, which therefore take
// no lock.
std::shared_ptr<KvCCurrency> KvCCurrencyManager::currencyForIsoCode(const QString& isoCode) const {
  if (isoCode.isNull()) return nullptr;
  // Stored codes are upper case already: only other spellings pay for the conversion.
  const auto found = m_cache.constFind(isoCode);
  if (found != m_cache.constEnd()) return *found;
  const QString upper = isoCode.toUpper();
  // "eur" is tried again as "EUR"; a code already in upper case has just missed and needs no
  // second search.
  return upper == isoCode ? nullptr : m_cache.value(upper);
}

std::shared_ptr<KvCCurrency> KvCCurrencyManager::currencyForIsoNum(quint64 isoNum) const {
  // Searches newly made objects, so the result is not the shared object that currencyForIsoCode
  // returns for the same currency.
  for (auto& currency : KvCCurrencyMaker::createAllCurrencies())
    if (currency->iso_num() == isoNum) return std::move(currency);
  return nullptr;
}

std::vector<std::shared_ptr<KvCCurrency>> KvCCurrencyManager::allCurrencies() const {
  return KvCCurrencyMaker::createAllCurrencies();
}

std::shared_ptr<KvCCurrency> KvCCurrencyManager::currencyForCurrentLocale() const {
  const QString code = QLocale().currencySymbol(QLocale::CurrencyIsoCode);
  return code.isEmpty() ? nullptr : currencyForIsoCode(code);
}

QString KvCCurrencyManager::joined(const QString& number, const QString& shown) const {
  return symbolsRight() ? number + QLatin1Char(' ') + shown : shown + QLatin1Char(' ') + number;
}

QString KvCCurrencyManager::standardAmountStringWithAndCurrencyCode(
    const std::optional<kvp::Decimal>& amount, const QString& currencyCode) const {
  // A missing amount gives an empty text, which keeps it apart from an amount of zero.
  if (!amount) return QStringLiteral("");
  const QString number = KvCMinorUnitText::numberText(*amount, currencyCode);
  if (currencyCode.isEmpty()) return number;
  if (useSymbolsInsteadOfCodesInStrings()) {
    if (const auto currency = currencyForIsoCode(currencyCode))
      return joined(number, currency->symbol());
  }
  // Reached with codes switched on, and also for a code without a currency, which is then shown
  // exactly as it was passed.
  return joined(number, currencyCode);
}

QString KvCCurrencyManager::standardAmountStringWithAndCurrency(
    const std::optional<kvp::Decimal>& amount, const KvCCurrency* currency) const {
  if (!amount) return QStringLiteral("");
  // Without a currency the number is formatted for an empty code and returned alone.
  const QString number =
      KvCMinorUnitText::numberText(*amount, currency ? currency->iso_code() : QString());
  if (!currency) return number;
  return joined(number,
                useSymbolsInsteadOfCodesInStrings() ? currency->symbol() : currency->iso_code());
}

void KvCCurrencyManager::currencyPositionChanged() {
  // A setting that is no longer stored leaves the current position as it is.
  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  if (defaults.objectForKey(kPositionKey).isValid())
    setSymbolsRight(defaults.integerForKey(kPositionKey) == 0);
  // Posted last, so that observers who redraw at once already read the new position.
  kvp::NotificationCenter::defaultCenter().post(kAmountStringShouldRedrawNotification);
}

void KvCCurrencyManager::currencyIllustrationType() {
  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  if (defaults.objectForKey(kIllustrationKey).isValid())
    setUseSymbolsInsteadOfCodesInStrings(defaults.integerForKey(kIllustrationKey) == 0);
  // Sent even if no value is stored, and after the flag is set, for the same reason as with the
  // position.
  kvp::NotificationCenter::defaultCenter().post(kAmountStringShouldRedrawNotification);
}
