#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include "SystemError.h"

namespace kvp {

// The error value of the object graph and of the stores behind it: a domain, a code and a
// user-info dictionary, with the errors that led to it. The application's error object is
// built from it at the boundary of the data layer.
class StoreError {
public:
    StoreError() = default;
    StoreError(QString domain, qint64 code, QVariantMap userInfo = {});

    // An error of `ObjectGraphDomain` (code 0) whose user info holds `description` under
    // `LocalizedDescriptionKey` and `LocalizedFailureReasonKey`.
    static StoreError withDescription(const QString& description, qint64 code = 0);

    bool isNull() const { return m_domain.isEmpty() && m_code == 0 && m_userInfo.isEmpty(); }
    const QString& domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    const QVariantMap& userInfo() const { return m_userInfo; }
    // The text under `LocalizedDescriptionKey`, else "<domain> error <code>".
    QString description() const;

    const QList<StoreError>& subErrors() const { return m_subErrors; }
    void addSubError(const StoreError& error) { m_subErrors.append(error); }

    // Fills an optional error slot: an empty slot receives `error`, an occupied one keeps its
    // error and receives `error` as a sub-error. A null slot is ignored.
    static void report(StoreError* slot, const StoreError& error);

    // The same error as the platform's system error value (sub-errors under its detailed
    // errors key), for the boundary where the application's error object is made.
    SystemError toSystemError() const;
    static StoreError fromSystemError(const SystemError& error);

    static const QString ObjectGraphDomain;        // "ObjectGraphErrorDomain"
    static const QString LocalizedDescriptionKey;  // "NSLocalizedDescription"
    static const QString LocalizedFailureReasonKey;  // "NSLocalizedFailureReason"

private:
    QString m_domain;
    qint64 m_code = 0;
    QVariantMap m_userInfo;
    QList<StoreError> m_subErrors;
};

}  // namespace kvp
