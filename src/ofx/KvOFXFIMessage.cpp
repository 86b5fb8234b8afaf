/*
 * Takes the status line of a response with the time it was read; a response without a status gives
 * "[] ".
 */
#include "KvOFXFIMessage.h"

#include "KvOFXHelper.h"
#include "KvOFXResponse.h"
#include "KvOFXStatus.h"

KvOFXFIMessage::KvOFXFIMessage(const KvOFXResponse& response) : date_(KvOFXHelper::KvDate()) {
  const QString severity = response.status() ? response.status()->severity() : QString();
  const QString text = response.status() ? response.status()->message() : QString();
  message_ = QLatin1Char('[') + severity + QStringLiteral("] ") + text;
}
