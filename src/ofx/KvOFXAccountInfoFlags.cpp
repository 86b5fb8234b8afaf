/*
 * Reads three yes/no flags and a status code from a parse dictionary.
 */
#include "KvOFXAccountInfoFlags.h"

#include "KvOFXAccountInfo.h"
#include "KvOFXAggregate.h"

KvOFXAccountInfoFlags::KvOFXAccountInfoFlags(const QVariantMap& parseDict) {
  // A missing or non-text entry becomes empty text, which flagValue reads as false and
  // serviceStatusFromString as 0.
  auto text = [&parseDict](const char* key) {
    return KvOFXAggregate::textValue(parseDict, QLatin1String(key)).value_or(QString());
  };
  supportsTransactionDownload_ = KvOFXAggregate::flagValue(text("SUPTXDL"));
  isTransferSourceAccount_ = KvOFXAggregate::flagValue(text("XFERSRC"));
  isTransferDestinationAccount_ = KvOFXAggregate::flagValue(text("XFERDEST"));
  serviceStatus_ = KvOFXAccountInfo::serviceStatusFromString(text("SVCSTATUS"));
}
