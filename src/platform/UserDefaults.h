#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <memory>

class QSettings;

namespace kvp {

// The user's preferences: values by key, kept in a settings file in the user's configuration
// folder, over a layer of registered defaults that answer for keys never written.
//
// Every write and removal posts UserDefaults::didChangeNotification() on the default
// NotificationCenter with this object as sender and the user info {"ChangedKey": key}. Reads and
// writes may come from any thread (one lock); the notification is always posted on the main
// thread, after the write (queued when the write came from another thread).
//
// The file keeps plain numbers and booleans as text: the typed getters convert, and objectForKey()
// may answer a number as text after a restart.
class UserDefaults {
 public:
  // The user's standard defaults: "<configuration folder>/Kavaro/Kavaro.conf".
  static UserDefaults& standardUserDefaults();
  // A separate store in `filePath` (tests, helper programs).
  explicit UserDefaults(const QString& filePath);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  static QString didChangeNotification();  // "KvpUserDefaultsDidChangeNotification"
  static QString changedKeyUserInfoKey();  // "ChangedKey"

  // Values answering for keys without a stored value; not written to the file. Later
  // registrations replace earlier ones key by key.
  void registerDefaults(const QVariantMap& defaults);

  // The stored value, else the registered default, else an invalid QVariant.
  QVariant objectForKey(const QString& key) const;
  // Whether a value was written for the key (registered defaults do not count).
  bool hasStoredValueForKey(const QString& key) const;
  QString stringForKey(const QString& key) const;           // "" when missing
  QStringList stringArrayForKey(const QString& key) const;  // empty when missing
  // A stored number that is no number, NaN, infinite or (for integerForKey) beyond long long is
  // taken as absent: the registered default answers, else 0. A fraction reads as its integer part.
  long long integerForKey(const QString& key) const;
  double doubleForKey(const QString& key) const;
  bool boolForKey(const QString& key) const;               // false when missing
  QByteArray dataForKey(const QString& key) const;         // empty when missing
  QVariantList arrayForKey(const QString& key) const;      // empty when missing
  QVariantMap dictionaryForKey(const QString& key) const;  // empty when missing

  // Writes `value` (an invalid QVariant removes the key).
  void setObjectForKey(const QVariant& value, const QString& key);
  void setIntegerForKey(long long value, const QString& key);
  void setDoubleForKey(double value, const QString& key);
  void setBoolForKey(bool value, const QString& key);
  void removeObjectForKey(const QString& key);

  // Writes pending changes to the file; false when the file cannot be written.
  bool synchronize();
  QString filePath() const;

 private:
  void notifyChange(const QString& key);
  // `read` of the stored value, else of the registered default (an optional either way).
  template <class Read>
  auto readStoredOrRegistered(const QString& key, Read read) const -> decltype(read(QVariant()));

  mutable QMutex mutex_;
  std::unique_ptr<QSettings> settings_;
  QVariantMap registered_;
};

}  // namespace kvp
