/*
 * Keeps one file-local pointer to the installed manager and gives the fallback answers that a
 * manager inherits for whatever it does not override.
 */
#include "KvCMainAppManagerInterface.h"

#include "Localization.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

namespace {
KvCMainAppManagerInterface* installedManager = nullptr;
}

KvCMainAppManagerInterface* KvCMainAppManagerInterface::defaultManager() {
  return installedManager;
}

void KvCMainAppManagerInterface::setDefaultManager(KvCMainAppManagerInterface* manager) {
  installedManager = manager;
}

void KvCMainAppManagerInterface::presentError(const KvErrorPtr& error) {
  // A null error is logged as "(null)" instead of being dereferenced.
  qWarning().noquote() << "Error:" << (error ? error->description() : QStringLiteral("(null)"));
}

QString KvCMainAppManagerInterface::dbPasswordQuestionFor(const QUrl& url) {
  // Only the last suffix is dropped, so "/data/My.Money.db" asks about "My.Money"; a URL that is
  // not a local file gives an empty name.
  return kvp::tr("_DB_PASSWORD_FOR").arg(QFileInfo(url.toLocalFile()).completeBaseName());
}

bool KvCMainAppManagerInterface::askUserForDatabasePasswordFor(
    const QUrl& /*url*/, KvErrorPtr* /*error*/,
    const std::function<void(const QString&, const QVariant&)>& /*result*/,
    const std::function<void(const QVariant&)>& /*cancel*/, const QVariant& /*userInfo*/,
    KvCOpenDatabaseManager* /*manager*/) {
  // Neither callback runs and `error` stays untouched, so the return value is the only sign of
  // refusal.
  return false;
}

QString KvCMainAppManagerInterface::applicationName() {
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("Kavaro") : name;
}
