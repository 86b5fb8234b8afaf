/*
 * Reads the account-list answer into a date and a list of account objects. The base class takes
 * the same dictionary first, then one pass over the entries picks out the two keys handled here.
 */
#include "KvOFXAccountInfoResponse.h"

#include "KvOFXAccountInfo.h"
#include "KvOFXHelper.h"

KvOFXAccountInfoResponse::KvOFXAccountInfoResponse() = default;
KvOFXAccountInfoResponse::~KvOFXAccountInfoResponse() = default;

KvOFXAccountInfoResponse::KvOFXAccountInfoResponse(const QVariantMap& parseDict)
    : KvOFXResponse(parseDict) {
  for (auto it = parseDict.cbegin(); it != parseDict.cend(); ++it) {
    if (it.key() == u"DTACCTUP") {
      if (it->typeId() == QMetaType::QString && !it->toString().isEmpty()) {
        const QDateTime date = KvOFXHelper::instance().dateFromOFXDateString(it->toString());
        // Empty or unreadable dates leave the field a null QDateTime, so callers test isValid().
        if (date.isValid()) lastUpdateDateTime_ = date;
      }
    } else if (it.key() == u"ACCTINFO") {
      if (it->typeId() == QMetaType::QVariantMap) {
        accountInfos_.append(std::make_shared<KvOFXAccountInfo>(it->toMap()));
      } else if (it->typeId() == QMetaType::QVariantList) {
        // Several accounts arrive as a list, a single one as a plain dictionary; list items of
        // another type are skipped.
        for (const QVariant& item : it->toList())
          if (item.typeId() == QMetaType::QVariantMap)
            accountInfos_.append(std::make_shared<KvOFXAccountInfo>(item.toMap()));
      }
    }
  }
}

QString KvOFXAccountInfoResponse::description() const {
  return QStringLiteral("KvOFXAccountInfoResponse containing %1 accounts.")
      .arg(accountInfos_.size());
}
