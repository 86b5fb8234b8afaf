/*
 * Wraps the core settings of one message set, built from the nested MSGSETCORE dictionary.
 */
#include "KvOFXMessageSetProfile.h"

#include "KvOFXMessageSetCore.h"

KvOFXMessageSetProfile::KvOFXMessageSetProfile() = default;
KvOFXMessageSetProfile::~KvOFXMessageSetProfile() = default;

KvOFXMessageSetProfile::KvOFXMessageSetProfile(const QVariantMap& parseDict)
    : KvOFXAggregate(parseDict) {
  if (const auto core = dictValue(parseDict, QStringLiteral("MSGSETCORE")))
    messageSetCore_ = std::make_shared<KvOFXMessageSetCore>(*core);
}

// Without a core, which stays null when the dictionary is absent, only the class name line is
// written.
QString KvOFXMessageSetProfile::description() const {
  return className() + QStringLiteral(":\n") +
         (messageSetCore_ ? messageSetCore_->description() : QString());
}
