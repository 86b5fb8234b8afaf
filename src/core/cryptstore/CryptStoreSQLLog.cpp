#include "CryptStoreSQLLog.h"

#include <QtCore/QDebug>
#include <QtCore/QSettings>

#include <mutex>

bool CryptStoreSQLLog::isEnabled()
{
    static std::once_flag once;
    static bool enabled = false;
    std::call_once(once, [] { enabled = QSettings().value(QString::fromLatin1(userDefaultKey), false).toBool(); });
    return enabled;
}

void CryptStoreSQLLog::logStatement(const QString& sql)
{
    qInfo().noquote() << QStringLiteral("SQL DEBUG: %1").arg(sql);
}
