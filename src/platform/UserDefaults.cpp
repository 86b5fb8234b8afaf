/*
 * Keeps preferences in an INI file with an in-memory layer of registered defaults beneath it. A
 * read asks the file's values first and the registered ones second, and the typed getters convert
 * what they get. A write changes the settings under the mutex, releases it and only then posts the
 * change notification, directly or queued to the application's thread. The mutex guards both
 * layers and is not recursive, so no method may call another locking one while it holds the lock.
 */
#include "UserDefaults.h"

#include "NotificationCenter.h"
#include "StandardPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QMutexLocker>
#include <QtCore/QSettings>
#include <QtCore/QThread>

#include <cmath>
#include <optional>

namespace kvp {

UserDefaults& UserDefaults::standardUserDefaults() {
  // Built on the first call, so the environment at that moment decides the folder; later changes
  // to it have no effect.
  static UserDefaults defaults(
      QDir(StandardPaths::configurationFolder()).filePath(QStringLiteral("Kavaro/Kavaro.conf")));
  return defaults;
}

UserDefaults::UserDefaults(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

UserDefaults::~UserDefaults() {
  QMutexLocker lock(&mutex_);
  settings_->sync();
}

QString UserDefaults::didChangeNotification() {
  return QStringLiteral("KvpUserDefaultsDidChangeNotification");
}

QString UserDefaults::changedKeyUserInfoKey() { return QStringLiteral("ChangedKey"); }

// Posts no notification, although the answer for a key without a stored value may change.
void UserDefaults::registerDefaults(const QVariantMap& defaults) {
  QMutexLocker lock(&mutex_);
  for (auto it = defaults.begin(); it != defaults.end(); ++it)
    registered_.insert(it.key(), it.value());
}

QVariant UserDefaults::objectForKey(const QString& key) const {
  QMutexLocker lock(&mutex_);
  const QVariant value = settings_->value(key);
  // A stored value wins whatever its type. Getters built on this method therefore do not fall back
  // to the registered default when the stored type does not suit them; the two number getters do.
  if (value.isValid()) return value;
  return registered_.value(key);
}

bool UserDefaults::hasStoredValueForKey(const QString& key) const {
  QMutexLocker lock(&mutex_);
  return settings_->contains(key);
}

QString UserDefaults::stringForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  return v.canConvert<QString>() ? v.toString() : QString();
}

QStringList UserDefaults::stringArrayForKey(const QString& key) const {
  return objectForKey(key).toStringList();
}

namespace {

// The whole number a stored value names: an integer, or the integer part of a number written
// with a fraction or an exponent ("2.7", "1e3"). None for text that is no number, NaN, an
// infinity and anything beyond long long, whose conversion would be undefined.
std::optional<long long> integerOf(const QVariant& value) {
  if (!value.isValid()) return std::nullopt;
  bool ok = false;
  const long long n = value.toLongLong(&ok);
  // Text that is a whole number ends here with all its digits; by way of double, 9007199254740993
  // would become 9007199254740992.
  if (ok) return n;
  const double d = value.toDouble(&ok);
  // 2^63 is exact as a double; every double below it and at or above -2^63 fits.
  constexpr double kLimit = 9223372036854775808.0;
  if (!ok || !std::isfinite(d) || d >= kLimit || d < -kLimit) return std::nullopt;
  // The cast cuts toward zero: the text "2.7" gives 2 and "-2.7" gives -2.
  return static_cast<long long>(d);
}

// A finite number; none for text that is no number, NaN and the infinities.
std::optional<double> doubleOf(const QVariant& value) {
  if (!value.isValid()) return std::nullopt;
  bool ok = false;
  const double d = value.toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace

template <class Read>
auto UserDefaults::readStoredOrRegistered(const QString& key, Read read) const
    -> decltype(read(QVariant())) {
  QVariant stored, registered;
  {
    // Both values are copied under one lock, so they belong to the same moment; the conversion
    // runs after its release.
    QMutexLocker lock(&mutex_);
    stored = settings_->value(key);
    registered = registered_.value(key);
  }
  // A stored value that cannot be read is as good as none: the registered default answers.
  if (auto value = read(stored)) return value;
  return read(registered);
}

long long UserDefaults::integerForKey(const QString& key) const {
  // Stored text "abc" over a registered 5 gives 5, and stored text "1e3" gives 1000.
  return readStoredOrRegistered(key, integerOf).value_or(0);
}

double UserDefaults::doubleForKey(const QString& key) const {
  return readStoredOrRegistered(key, doubleOf).value_or(0.0);
}

bool UserDefaults::boolForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  // Text is judged here because QVariant::toBool() would take "no" as true. With this test " YES "
  // and "2" are true, while "no" and "1.5" are false, since toLongLong() answers 0 for text that
  // is no whole number.
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().trimmed().toLower();
    return s == u"true" || s == u"yes" || (s.toLongLong() != 0);
  }
  return v.toBool();
}

QByteArray UserDefaults::dataForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  // QSettings can give back a list of plain texts as a QStringList, so both list types count.
  if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList)
    return v.toList();
  return QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

void UserDefaults::setObjectForKey(const QVariant& value, const QString& key) {
  if (!value.isValid()) {
    removeObjectForKey(key);
    return;
  }
  {
    // The lock ends with this block, before notifyChange(): an observer that reads the defaults
    // while being notified would otherwise wait forever on the held mutex.
    QMutexLocker lock(&mutex_);
    settings_->setValue(key, value);
  }
  notifyChange(key);
}

void UserDefaults::setIntegerForKey(long long value, const QString& key) {
  setObjectForKey(QVariant(value), key);
}

void UserDefaults::setDoubleForKey(double value, const QString& key) {
  setObjectForKey(QVariant(value), key);
}

void UserDefaults::setBoolForKey(bool value, const QString& key) {
  setObjectForKey(QVariant(value), key);
}

void UserDefaults::removeObjectForKey(const QString& key) {
  {
    QMutexLocker lock(&mutex_);
    settings_->remove(key);
  }
  notifyChange(key);
}

bool UserDefaults::synchronize() {
  QMutexLocker lock(&mutex_);
  // sync() also takes in what other processes have written to the file.
  settings_->sync();
  return settings_->status() == QSettings::NoError;
}

QString UserDefaults::filePath() const {
  QMutexLocker lock(&mutex_);
  return settings_->fileName();
}

void UserDefaults::notifyChange(const QString& key) {
  const QVariantMap userInfo{{changedKeyUserInfoKey(), key}};
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object there is no event loop to queue to, so the calling thread posts.
  if (!app || QThread::currentThread() == app->thread()) {
    NotificationCenter::defaultCenter().post(didChangeNotification(), this, userInfo);
    return;
  }
  // The queued call holds `this`, not a copy, so the store must still exist when it runs. The key
  // may have been written again by then. With `app` as context, the call is dropped if the
  // application object goes first.
  QMetaObject::invokeMethod(
      app,
      [this, userInfo] {
        NotificationCenter::defaultCenter().post(didChangeNotification(), this, userInfo);
      },
      Qt::QueuedConnection);
}

}  // namespace kvp
