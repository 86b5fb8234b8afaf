#include "StoreError.h"

namespace kvp {

const QString StoreError::ObjectGraphDomain = QStringLiteral("ObjectGraphErrorDomain");
const QString StoreError::LocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
const QString StoreError::LocalizedFailureReasonKey = QStringLiteral("NSLocalizedFailureReason");

StoreError::StoreError(QString domain, qint64 code, QVariantMap userInfo)
    : m_domain(std::move(domain)), m_code(code), m_userInfo(std::move(userInfo)) {}

StoreError StoreError::withDescription(const QString& description, qint64 code) {
    QVariantMap info;
    if (!description.isNull()) {
        info.insert(LocalizedDescriptionKey, description);
        info.insert(LocalizedFailureReasonKey, description);
    }
    return StoreError(ObjectGraphDomain, code, info);
}

QString StoreError::description() const {
    const QString text = m_userInfo.value(LocalizedDescriptionKey).toString();
    if (!text.isEmpty()) return text;
    return QStringLiteral("%1 error %2").arg(m_domain).arg(m_code);
}

void StoreError::report(StoreError* slot, const StoreError& error) {
    if (!slot) return;
    if (slot->isNull())
        *slot = error;
    else
        slot->addSubError(error);
}

}  // namespace kvp
