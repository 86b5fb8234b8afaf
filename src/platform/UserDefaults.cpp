#include "UserDefaults.h"

#include "NotificationCenter.h"
#include "StandardPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QMutexLocker>
#include <QtCore/QSettings>
#include <QtCore/QThread>

namespace kvp {

UserDefaults& UserDefaults::standardUserDefaults() {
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

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
  QMutexLocker lock(&mutex_);
  for (auto it = defaults.begin(); it != defaults.end(); ++it)
    registered_.insert(it.key(), it.value());
}

QVariant UserDefaults::objectForKey(const QString& key) const {
  QMutexLocker lock(&mutex_);
  const QVariant value = settings_->value(key);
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

long long UserDefaults::integerForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  bool ok = false;
  const long long n = v.toLongLong(&ok);
  if (ok) return n;
  // A stored double ("2.7") answers its integer part.
  const double d = v.toDouble(&ok);
  return ok ? static_cast<long long>(d) : 0;
}

double UserDefaults::doubleForKey(const QString& key) const {
  bool ok = false;
  const double d = objectForKey(key).toDouble(&ok);
  return ok ? d : 0.0;
}

bool UserDefaults::boolForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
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
  if (!app || QThread::currentThread() == app->thread()) {
    NotificationCenter::defaultCenter().post(didChangeNotification(), this, userInfo);
    return;
  }
  QMetaObject::invokeMethod(
      app,
      [this, userInfo] {
        NotificationCenter::defaultCenter().post(didChangeNotification(), this, userInfo);
      },
      Qt::QueuedConnection);
}

}  // namespace kvp
