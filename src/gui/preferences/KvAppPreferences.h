#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <optional>
#include <vector>

// The application-wide preferences as one table: each key with its type, the value the launch
// defaults store when it is absent, the value a pane stores when it shows the key absent, and the
// notification announcing a change. The keys are the constants their readers declare; the launch
// defaults, the panes and the tests walk the same table.
//
// A stored value of the wrong type (text under an integer key, a date under a boolean key, a
// colour archive that is not 16 bytes) reads as absent. Changes are announced on the default
// notification centre right after the value is stored, with no sender and the user info
// {"ChangedKey": key}. Main thread only.
class KvAppPreferences {
 public:
  enum class Type { Integer, Boolean, Data };
  // What a pane stores when it finds the key absent.
  enum class PaneFallback {
    None,              // nothing: the pane shows what the reader shows
    Value,             // paneFallback
    CurrencyPosition,  // currencyPositionFallback()
  };
  struct Entry {
    QString key;
    Type type;
    // Stored at launch when absent; invalid for none. A colour key holds the name of the theme
    // colour whose archive is stored.
    QVariant launchDefault;
    PaneFallback fallbackKind;
    QVariant paneFallback;
    QString notification;  // empty for none
  };

  // Every key, in the order of the panes that show them.
  static const std::vector<Entry>& table();
  // The entry of `key`; null for a key not in the table.
  static const Entry* entryForKey(const QString& key);

  // Stores every launch default whose key holds no value (of its type), then reloads the theme
  // colours. Keys that hold a value are left as they are.
  static void setStandardPrefValues();

  // The stored value of `key` when it has the key's type; none when absent or of another type.
  static std::optional<qint64> storedInteger(const QString& key);
  static std::optional<bool> storedBoolean(const QString& key);
  static std::optional<QByteArray> storedColorData(const QString& key);

  // The value a pane shows for `key`: the stored one, else the pane fallback, which is then
  // stored (without a notification). None for a key without a fallback that holds no value.
  static std::optional<qint64> integerShownByPane(const QString& key);
  static std::optional<bool> booleanShownByPane(const QString& key);
  // The pane fallback of `key` (the currency rule applied); invalid for none.
  static QVariant paneFallbackForKey(const QString& key);
  // 1 (the symbol in front) where the current locale is of the United States, else 0: the
  // currency registry's own rule while the key is absent.
  static int currencyPositionFallback();

  // Stores `value` under `key` as the key's type and posts the key's notification once.
  static void storeAndAnnounce(const QString& key, const QVariant& value);
  // Removes `key` and posts its notification, only when it held a value; answers whether it did.
  static bool removeAndAnnounce(const QString& key);
  // Posts `key`'s notification with {"ChangedKey": key}; nothing for a key without one.
  static void announce(const QString& key);

  // ---- The WLAN switch, owned by the synchronisation: read and written only here.
  // Whether WLAN synchronisation is on; an absent or mistyped value reads as off.
  static bool hasWLANSyncEnabled();
  static void setWLANSyncEnabled(bool on);

  // ---- Keys and names owned here.
  static QString accountRefreshIntervalKey();                  // "AccountRefreshIntervalKey"
  static QString accountRefreshIntervalChangedNotification();  // "AccountRefreshIntervalChanged"
  static QString startSectionChangedNotification();            // "StartSectionChanged"
  static QString openLastDatabaseAfterLaunchChangedNotification();
  static QString showDatePickerAutomaticallyNotification();  // "ShowDatePickerAutomatically"
};
