/*
 * Builds the first-launch address from application, system and locale data, requests it, and
 * stores a flag when the reply is a success. The static setters fill file-wide variables, so they
 * have to run before checkFirstLaunch(), which reads them when it builds key and address.
 * m_connection marks the request under way and blocks a second one.
 */
#include "BreloraFirstLaunchNotification.h"

#include "BreloraStats.h"
#include "KvMakerRequest.h"
#include "KvMakerServicesConfig.h"

#include "UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QOperatingSystemVersion>
#include <QtCore/QUrlQuery>

namespace {

QString g_identifier;
QString g_preferenceKey = QStringLiteral("hasBeenLaunchedBefore");
int g_version = 0;

const QString kUnknown = QStringLiteral("UNKOWN");

// Escapes separators too: "a&b=c" becomes "a%26b%3Dc". The result is plain ASCII, so Latin-1 loses
// nothing.
QString escaped(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

}  // namespace

BreloraFirstLaunchNotification& BreloraFirstLaunchNotification::sharedFirstLaunch() {
  static BreloraFirstLaunchNotification shared;
  return shared;
}

void BreloraFirstLaunchNotification::setIdentifierForFirstLaunchCheck(const QString& identifier) {
  g_identifier = identifier;
}

void BreloraFirstLaunchNotification::setPreferenceKeyForFirstLaunchCheck(const QString& key) {
  g_preferenceKey = key;
}

void BreloraFirstLaunchNotification::setFirstLaunchVersion(int version) { g_version = version; }

// Version 3 with the default key gives "hasBeenLaunchedBefore3"; version 0 leaves the key bare.
QString BreloraFirstLaunchNotification::completeKeyForFirstLaunch() {
  return g_version != 0 ? g_preferenceKey + QString::number(g_version) : g_preferenceKey;
}

// The values go in through one arg() call, which replaces all markers in a single pass; chained
// calls could take a "%2" inside an escaped value for a marker.
QUrl BreloraFirstLaunchNotification::firstLaunchRequestURL() {
  QUrl url = KvMakerServicesConfig::endpoint(KvMakerServicesConfig::current().firstLaunchURL(),
                                             QStringLiteral("/firstlaunch.php"));
  if (url.isEmpty()) return url;
  QString product = g_identifier;
  if (product.isEmpty()) product = QCoreApplication::applicationName();
  if (product.isEmpty()) product = kUnknown;
  QString version = QCoreApplication::applicationVersion();
  if (version.isEmpty()) version = kUnknown;
  const QOperatingSystemVersion os = QOperatingSystemVersion::current();
  // Qt reports an unknown version part as -1, so 12.-1.-1 is sent as 12.0.0.
  const auto part = [](int number) { return number < 0 ? 0 : number; };
  const QString system = QString::asprintf("%d.%d.%d", part(os.majorVersion()),
                                           part(os.minorVersion()), part(os.microVersion()));
  QString locale = QLocale::system().uiLanguages().value(0);
  if (locale.isEmpty()) locale = kUnknown;
  // Every value escaped, so no text of the system can add a parameter of its own.
  url.setQuery(QStringLiteral("product=%1&version=%2&system=%3&locale=%4")
                   .arg(escaped(product), escaped(version), escaped(system), escaped(locale)),
               QUrl::StrictMode);
  return url;
}

void BreloraFirstLaunchNotification::checkFirstLaunch() {
  if (m_connection) return;
  // Consent is asked before the address is even built, and on every check, so withdrawing it stops
  // later attempts.
  if (!BreloraStats::sharedStats().collectingStatsAllowed()) return;
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const QString key = completeKeyForFirstLaunch();
  if (defaults.boolForKey(key)) return;
  const QUrl url = firstLaunchRequestURL();
  if (url.isEmpty()) return;
  // The handler holds its own copy of the key, so a setter called meanwhile cannot make the reply
  // mark a different version as reported.
  m_connection = KvMakerRequest::start(
      "GET", url, QByteArray(), {}, KvMakerServicesConfig::current().transportSettings(), 0,
      [key](const KvMakerRequest::Result& reply) {
        // Only a real success counts: an error page leaves it for the next launch.
        if (!reply.completed || reply.status < 200 || reply.status > 299) return;
        kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
        defaults.setBoolForKey(true, key);
        defaults.synchronize();
      },
      QCoreApplication::instance());
}
