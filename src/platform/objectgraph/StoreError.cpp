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

SystemError StoreError::toSystemError() const {
    QVariantMap info = m_userInfo;
    if (!m_subErrors.isEmpty()) {
        QList<SystemError> details;
        for (const StoreError& sub : m_subErrors) details.append(sub.toSystemError());
        info.insert(SystemError::DetailedErrorsKey, QVariant::fromValue(details));
    }
    return SystemError(m_domain, m_code, info);
}

StoreError StoreError::fromSystemError(const SystemError& error) {
    QVariantMap info = error.userInfo();
    info.remove(SystemError::DetailedErrorsKey);
    StoreError result(error.domain(), error.code(), info);
    for (const SystemError& sub : error.detailedErrors()) result.addSubError(fromSystemError(sub));
    return result;
}

}  // namespace kvp
