/*
 * Keeps one table that gives each preference its key, type, launch default, pane fallback and
 * change notification, and reads and writes the settings by it. At launch setStandardPrefValues
 * fills in defaults where no readable value is stored; later the panes read through
 * integerShownByPane and booleanShownByPane, which store the fallback if nothing readable is
 * there. Changes go through storeAndAnnounce or removeAndAnnounce, which alter the settings first
 * and then post the entry's notification. Stored values can come back as text, so reading goes
 * through tolerant converters.
 */
#include "KvAppPreferences.h"

#include <QtCore/QLocale>
#include <QtCore/QMetaType>

#include "KvAccountsSectionGuiCtrl.h"
#include "KvCCurrencyManager.h"
#include "KvCDatabaseManager.h"
#include "KvCDatabaseManagerWLAN.h"
#include "KvCWLANManagerInterface.h"
#include "KvColor.h"
#include "KvDateTextView.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvHelper.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerGuiCtrlInterface.h"
#include "KvOrganizerTreeSectionCtrl.h"
#include "KvStockOrganizerLayer.h"
#include "KvTransactionListCtrl.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace {

using Entry = KvAppPreferences::Entry;
using Type = KvAppPreferences::Type;
using Fallback = KvAppPreferences::PaneFallback;

kvp::UserDefaults& defaults() { return kvp::UserDefaults::standardUserDefaults(); }

// Each row gives key, type, launch default, kind of pane fallback, pane fallback and notification.
// An invalid launch default means setStandardPrefValues leaves the key alone: the first weekday
// stays unset until a pane shows it and stores 2. The two defaults may differ: reconciling starts
// as true on an en_US system, but its pane fallback is false.
std::vector<Entry> makeTable() {
  const QVariant none;
  const QString cellDisplay = KvTransactionListCtrl::cellDisplayChangedNotification();
  const QString shownElements = KvOrganizerGuiCtrlInterface::shownElementsChangedNotification();
  const QString colors = KvColor::colorsChangedNotification();
  // For colours the launch default is a theme colour's name, not the bytes to store;
  // setStandardPrefValues looks the colour up. There is no pane fallback, and all colour rows
  // share one notification.
  const auto color = [&](const char* key, const char* themeName) {
    return Entry{QString::fromLatin1(key), Type::Data, QString::fromLatin1(themeName),
                 Fallback::None,           none,       colors};
  };
  return {
      // The general pane.
      {KvHelper::firstWeekdayKey(), Type::Integer, none, Fallback::Value, 2,
       KvHelper::firstWeekdayChangedNotification()},
      {KvAppPreferences::accountRefreshIntervalKey(), Type::Integer, 7200, Fallback::Value, 7200,
       KvAppPreferences::accountRefreshIntervalChangedNotification()},
      {KvOpenDatabaseGuiCtrl::startSectionKey(), Type::Integer, 1, Fallback::Value, 1,
       KvAppPreferences::startSectionChangedNotification()},
      {KvTransactionListCtrl::reconcilingAvailabilityKey(), Type::Boolean,
       QLocale::system().name() == QLatin1String("en_US"), Fallback::Value, false,
       KvTransactionListCtrl::reconcilingAvailabilityChangedNotification()},
      {KvCDatabaseManager::kOpenLastDatabaseKey, Type::Boolean, none, Fallback::Value, false,
       KvAppPreferences::openLastDatabaseAfterLaunchChangedNotification()},
      {KvCDatabaseManager::kCloseManagerAfterOpenKey, Type::Boolean, none, Fallback::Value, true,
       QString()},
      {KvCWLANManagerInterface::wiFiSyncActiveKey(), Type::Boolean, none, Fallback::None, none,
       KvCWLANManagerInterface::wiFiSyncActiveChangedNotification()},
      // The display pane.
      {KvTransactionListCtrl::cellUpperTextKey(), Type::Integer, 0, Fallback::Value, 0,
       cellDisplay},
      {KvTransactionListCtrl::cellShownImageKey(), Type::Integer, 0, Fallback::Value, 0,
       cellDisplay},
      {KvTransactionListCtrl::cellImageSizeKey(), Type::Integer, 0, Fallback::Value, 0,
       cellDisplay},
      {KvTransactionListCtrl::showColorFlagsAsBackgroundColorKey(), Type::Boolean, none,
       Fallback::Value, false, cellDisplay},
      {KvAccountsSectionGuiCtrl::organizerShowsDateKey(), Type::Boolean, true, Fallback::Value,
       true, shownElements},
      {KvOrganizerGuiCtrl::kShowsStocksKey, Type::Boolean, true, Fallback::Value, true,
       shownElements},
      {KvOrganizerGuiCtrl::kShowsBudgetsKey, Type::Boolean, true, Fallback::Value, true,
       shownElements},
      {KvOrganizerTreeSectionCtrl::kCellSizeKey, Type::Integer, 1, Fallback::Value, 1,
       KvOrganizerGuiCtrl::kRowHeightChangedNotification},
      {KvEntryInspectorGuiCtrl::controlSizeKey(), Type::Integer, 0, Fallback::Value, 0,
       KvEntryInspectorGuiCtrl::controlSizeChangedName()},
      {KvDateTextView::showDatePickerAutomaticallyKey(), Type::Boolean, true, Fallback::Value, true,
       KvAppPreferences::showDatePickerAutomaticallyNotification()},
      {KvCCurrencyManager::kPositionKey, Type::Integer, none, Fallback::CurrencyPosition, none,
       KvCCurrencyManager::kPositionChangedNotification},
      {KvCCurrencyManager::kIllustrationKey, Type::Integer, none, Fallback::Value, 0,
       KvCCurrencyManager::kIllustrationChangedNotification},
      // The colours pane.
      color(KvColor::kPositiveColorValueKey, "kavaroPositiveColor"),
      color(KvColor::kNegativeColorValueKey, "kavaroNegativeColor"),
      color(KvColor::kNeutralColorValueKey, "kavaroNeutralColor"),
      color(KvColor::kSplitColorValueKey, "kavaroSplitColor"),
      color(KvColor::kWarningColorValueKey, "kavaroWarningColor"),
      // The stocks pane.
      {KvStockOrganizerLayer::kDisplayModeKey, Type::Integer, 0, Fallback::Value, 0,
       KvStockOrganizerLayer::kDisplayModeChangedNotification},
  };
}

// A whole number, also as the text the settings file keeps after a restart.
std::optional<qint64> asInteger(const QVariant& value) {
  // Stays false unless a conversion succeeds, so text such as "abc" or an empty string gives no
  // value, while " 42 " gives 42.
  bool ok = false;
  qint64 number = 0;
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
      number = value.toLongLong(&ok);
      break;
    case QMetaType::Double: {
      const double d = value.toDouble();
      // Accepts a double only if nothing is lost on the way to an integer and back: 2.0 gives 2,
      // 2.5 gives no value.
      if (d == double(qint64(d))) return qint64(d);
      return std::nullopt;
    }
    case QMetaType::QString:
      number = value.toString().trimmed().toLongLong(&ok);
      break;
    // Booleans end here too, so a stored true is not read as the integer 1.
    default:
      return std::nullopt;
  }
  if (!ok) return std::nullopt;
  return number;
}

// Text counts only as exactly "true" or "false" after trimming; "1" or "True" gives no value,
// because strings are kept away from the number branch. The number 2 gives true, but 0.5 gives no
// value, since asInteger refuses it.
std::optional<bool> asBoolean(const QVariant& value) {
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (value.typeId() == QMetaType::QString) {
    const QString text = value.toString().trimmed();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
  }
  // Numbers count as switches (0 off, anything else on), as the platform reads them.
  if (const std::optional<qint64> number =
          value.typeId() == QMetaType::QString ? std::nullopt : asInteger(value))
    return *number != 0;
  return std::nullopt;
}

// Brings a value to the type its entry stores. What cannot be read becomes 0 or false rather than
// an error, so a caller passing the wrong kind of value overwrites the setting with that. Colour
// bytes are not checked here; storedColorData does that on reading.
QVariant typed(Type type, const QVariant& value) {
  switch (type) {
    case Type::Integer:
      return QVariant::fromValue<qlonglong>(asInteger(value).value_or(0));
    case Type::Boolean:
      return QVariant(asBoolean(value).value_or(false));
    case Type::Data:
      return QVariant(value.toByteArray());
  }
  return value;
}

// A stored value of the wrong kind counts as missing, which lets setStandardPrefValues replace it
// with the launch default.
bool holdsTypedValue(const Entry& entry) {
  switch (entry.type) {
    case Type::Integer:
      return KvAppPreferences::storedInteger(entry.key).has_value();
    case Type::Boolean:
      return KvAppPreferences::storedBoolean(entry.key).has_value();
    case Type::Data:
      return KvAppPreferences::storedColorData(entry.key).has_value();
  }
  return false;
}

}  // namespace

const std::vector<Entry>& KvAppPreferences::table() {
  // Built at the first call and then constant, so the pointers entryForKey hands out stay valid,
  // and the system locale behind the reconciling default is read once per run.
  static const std::vector<Entry> entries = makeTable();
  return entries;
}

// Answers null for a key outside the table; callers have to allow for that.
const Entry* KvAppPreferences::entryForKey(const QString& key) {
  for (const Entry& entry : table())
    if (entry.key == key) return &entry;
  return nullptr;
}

void KvAppPreferences::setStandardPrefValues() {
  for (const Entry& entry : table()) {
    // Tests validity, not truth, so defaults of 0 and false are written as well. A readable stored
    // value is never replaced.
    if (!entry.launchDefault.isValid() || holdsTypedValue(entry)) continue;
    // The launch default is a colour name here, so typed would store the name's bytes instead of
    // the colour's data.
    if (entry.type == Type::Data)
      defaults().setObjectForKey(KvColor::colorWithName(entry.launchDefault.toString()).data(),
                                 entry.key);
    else
      defaults().setObjectForKey(typed(entry.type, entry.launchDefault), entry.key);
  }
  // Comes after the loop so that the reload follows the writing of any default colour data.
  KvColor::reloadKavaroColors();
}

// Nothing stored and something unreadable stored both give no value; the caller cannot tell them
// apart.
std::optional<qint64> KvAppPreferences::storedInteger(const QString& key) {
  if (!defaults().hasStoredValueForKey(key)) return std::nullopt;
  return asInteger(defaults().objectForKey(key));
}

std::optional<bool> KvAppPreferences::storedBoolean(const QString& key) {
  if (!defaults().hasStoredValueForKey(key)) return std::nullopt;
  return asBoolean(defaults().objectForKey(key));
}

std::optional<QByteArray> KvAppPreferences::storedColorData(const QString& key) {
  if (!defaults().hasStoredValueForKey(key)) return std::nullopt;
  const QVariant value = defaults().objectForKey(key);
  // Besides being a byte array, the data must decode to a colour; otherwise it is treated as not
  // stored.
  if (value.typeId() != QMetaType::QByteArray || !KvColor::initWithData(value.toByteArray()))
    return std::nullopt;
  return value.toByteArray();
}

int KvAppPreferences::currencyPositionFallback() {
  // Only the territory counts, and it is read at each call: es_US gives 1 just as en_US does,
  // de_DE gives 0.
  return QLocale().territory() == QLocale::UnitedStates ? 1 : 0;
}

// An invalid result covers both an unknown key and an entry without a fallback; the showing
// methods then store nothing and give no value.
QVariant KvAppPreferences::paneFallbackForKey(const QString& key) {
  const Entry* entry = entryForKey(key);
  if (!entry) return QVariant();
  switch (entry->fallbackKind) {
    case PaneFallback::None:
      return QVariant();
    case PaneFallback::Value:
      return entry->paneFallback;
    case PaneFallback::CurrencyPosition:
      return currencyPositionFallback();
  }
  return QVariant();
}

// Reading can write: with no readable first weekday stored, this stores 2 and answers 2, and the
// next call finds it stored. Unreadable text such as "abc" is overwritten in the same way, while
// readable text such as "5" is answered as 5 and stays stored as text.
std::optional<qint64> KvAppPreferences::integerShownByPane(const QString& key) {
  if (const std::optional<qint64> stored = storedInteger(key)) return stored;
  const QVariant fallback = paneFallbackForKey(key);
  if (!fallback.isValid()) return std::nullopt;
  // Written directly, not through storeAndAnnounce, so merely showing a pane posts no
  // notification.
  defaults().setObjectForKey(typed(Type::Integer, fallback), key);
  return asInteger(fallback);
}

std::optional<bool> KvAppPreferences::booleanShownByPane(const QString& key) {
  if (const std::optional<bool> stored = storedBoolean(key)) return stored;
  const QVariant fallback = paneFallbackForKey(key);
  if (!fallback.isValid()) return std::nullopt;
  // Same rule as for integers. For reconciling this stores false even on an en_US system, because
  // the launch default is not consulted here.
  defaults().setObjectForKey(typed(Type::Boolean, fallback), key);
  return asBoolean(fallback);
}

// Stores before announcing, so observers that read the setting get the new value. It posts even if
// the value is unchanged. A key outside the table is stored as given and not announced.
void KvAppPreferences::storeAndAnnounce(const QString& key, const QVariant& value) {
  const Entry* entry = entryForKey(key);
  defaults().setObjectForKey(entry ? typed(entry->type, value) : value, key);
  announce(key);
}

bool KvAppPreferences::removeAndAnnounce(const QString& key) {
  // With nothing stored there is no change to report, so no notification goes out and the answer
  // is false.
  if (!defaults().hasStoredValueForKey(key)) return false;
  defaults().removeObjectForKey(key);
  announce(key);
  return true;
}

void KvAppPreferences::announce(const QString& key) {
  const Entry* entry = entryForKey(key);
  // An empty name marks a setting nobody is told about, such as closing the database manager after
  // opening a database.
  if (!entry || entry->notification.isEmpty()) return;
  // Several entries share a notification, for example the transaction cell settings, so the
  // changed key goes along to tell observers which one it was.
  kvp::NotificationCenter::defaultCenter().post(
      entry->notification, nullptr, {{kvp::UserDefaults::changedKeyUserInfoKey(), key}});
}

bool KvAppPreferences::hasWLANSyncEnabled() {
  // The pane shows what the synchronisation itself goes by.
  return KvCDatabaseManagerWLAN::hasWLANSyncEnabled();
}

void KvAppPreferences::setWLANSyncEnabled(bool on) {
  // Going through the table stores a real boolean and posts the WLAN notification. That entry has
  // neither a launch default nor a pane fallback, so this class does not write the key until a
  // value is set.
  storeAndAnnounce(KvCWLANManagerInterface::wiFiSyncActiveKey(), on);
}

QString KvAppPreferences::accountRefreshIntervalKey() {
  // The stored interval is found under this text; with another text an existing choice would go
  // unread and setStandardPrefValues would write 7200 under the new key.
  return QStringLiteral("AccountRefreshIntervalKey");
}

QString KvAppPreferences::accountRefreshIntervalChangedNotification() {
  return QStringLiteral("AccountRefreshIntervalChanged");
}

QString KvAppPreferences::startSectionChangedNotification() {
  return QStringLiteral("StartSectionChanged");
}

QString KvAppPreferences::openLastDatabaseAfterLaunchChangedNotification() {
  return QStringLiteral("OpenLastDatabaseAfterLaunchChanged");
}

QString KvAppPreferences::showDatePickerAutomaticallyNotification() {
  // The name of the notification, not of the setting, whose key comes from KvDateTextView.
  return QStringLiteral("ShowDatePickerAutomatically");
}
