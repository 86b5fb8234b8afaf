/*
 * Reads the enrolment choices from their nested dictionaries and three server flags from the top
 * level, after the base constructor has run.
 */
#include "KvOFXMessageSetProfileSignUp.h"

KvOFXMessageSetProfileSignUp::KvOFXMessageSetProfileSignUp(const QVariantMap& parseDict)
    : KvOFXMessageSetProfile(parseDict) {
  // Assigned only inside this branch: a CLIENTENROLL without ACCTREQUIRED still yields a value,
  // from flagValue on an empty text.
  if (const auto enroll = dictValue(parseDict, QStringLiteral("CLIENTENROLL")))
    clientEnrollAccountRequired_ =
        flagValue(textValue(*enroll, QStringLiteral("ACCTREQUIRED")).value_or(QString()));
  // A missing WEBENROLL and one without URL both leave the text empty.
  if (const auto web = dictValue(parseDict, QStringLiteral("WEBENROLL")))
    webEnrollUrl_ = textValue(*web, QStringLiteral("URL")).value_or(QString());
  if (const auto other = dictValue(parseDict, QStringLiteral("OTHERENROLL")))
    otherEnrollMessage_ = textValue(*other, QStringLiteral("MESSAGE")).value_or(QString());
  serverSupportsClientBasedUserInformationChange_ =
      flagValue(textValue(parseDict, QStringLiteral("CHGUSERINFO")).value_or(QString()));
  serverProvidesAccountInfos_ =
      flagValue(textValue(parseDict, QStringLiteral("AVAILACCTS")).value_or(QString()));
  serverAllowsServiceActivationRequest_ =
      flagValue(textValue(parseDict, QStringLiteral("CLIENTACTREQ")).value_or(QString()));
}
