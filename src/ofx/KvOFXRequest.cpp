/*
 * Gives a request its transaction wrapper name and ID, either drawn here as an upper-case UUID or
 * handed in by the caller unchanged.
 */
#include "KvOFXRequest.h"

#include <QtCore/QUuid>

KvOFXRequest::KvOFXRequest(const QString& transactionWrapperName)
    : transactionUID_(generateUUID().left(36)), transactionWrapperName_(transactionWrapperName) {}

QString KvOFXRequest::generateUUID() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

KvOFXRequest::KvOFXRequest(const QString& transactionWrapperName, const QString& transactionUID)
    : transactionUID_(transactionUID), transactionWrapperName_(transactionWrapperName) {}
