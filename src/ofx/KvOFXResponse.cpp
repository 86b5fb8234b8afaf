/*
 * Builds a response from its parsed dictionary, taking the status and the transaction wrapper's
 * name and ID from it.
 */
#include "KvOFXResponse.h"

#include "KvOFXStatus.h"

KvOFXResponse::KvOFXResponse() = default;
KvOFXResponse::~KvOFXResponse() = default;

KvOFXResponse::KvOFXResponse(const QVariantMap& parseDict) : KvOFXAggregate(parseDict) {
  if (const auto status = dictValue(parseDict, QStringLiteral("STATUS")))
    status_ = std::make_shared<KvOFXStatus>(*status);
  // The map is sorted by key, so the first matching key in that order wins.
  for (auto it = parseDict.cbegin(); it != parseDict.cend(); ++it) {
    if (!it.key().endsWith(QStringLiteral("TRNRS"))) continue;
    transactionWrapperName_ = it.key();
    if (const auto uid = textValue(parseDict, QStringLiteral("TRNUID"))) transactionUID_ = *uid;
    // A STATUS at the top level takes precedence over the inner aggregate's.
    if (!status_) {
      QString inner = it.key();
      // For "STMTTRNRS", size 9, three characters go from index 4, leaving "STMTRS".
      inner.remove(inner.size() - 5, 3);  // "…TRNRS" → "…RS"
      if (const auto aggregate = dictValue(parseDict, inner))
        if (const auto status = dictValue(*aggregate, QStringLiteral("STATUS")))
          status_ = std::make_shared<KvOFXStatus>(*status);
    }
    break;
  }
}

QString KvOFXResponse::description() const { return QStringLiteral("Generic KvOFXResponse."); }
