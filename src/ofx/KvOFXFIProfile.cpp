/*
 * Wraps one shared profile response and answers questions about it by delegating, with an empty,
 * false or null answer when there is none. The response is either handed in or parsed from cached
 * text, and data() writes it out as text again. It is shared rather than copied, so a change made
 * through another holder shows here too.
 */
#include "KvOFXFIProfile.h"

#include "KvOFXFIProfileResponse.h"
#include "KvOFXMessageSetProfileBanking.h"
#include "KvOFXMessageSetProfileCreditCard.h"
#include "KvOFXMessageSetProfileSignOn.h"
#include "KvOFXMessageSetProfileSignUp.h"
#include "KvOFXParser.h"

KvOFXFIProfile::KvOFXFIProfile(const std::shared_ptr<KvOFXFIProfileResponse>& response)
    : response_(response) {}

KvOFXFIProfile::KvOFXFIProfile(const QByteArray& data) {
  // A failed parse still builds a response, from an empty map, so response_ is never null after
  // this constructor.
  const auto dict = KvOFXParser(data).parseDataAndIgnoreOfxHeader();
  response_ = std::make_shared<KvOFXFIProfileResponse>(dict.value_or(QVariantMap()));
  // Passes the optional itself and not the substituted map, which keeps a failed parse distinct
  // from an empty dictionary.
  response_->setOriginalParseData(dict);
}

KvOFXFIProfile::~KvOFXFIProfile() = default;

std::optional<QByteArray> KvOFXFIProfile::data() const {
  if (!response_) return std::nullopt;
  return response_->ofxString().toUtf8();
}

QString KvOFXFIProfile::fiName() const { return response_ ? response_->fiName() : QString(); }
bool KvOFXFIProfile::supportsSignUp() const {
  return response_ && response_->messageSetProfileSignUp();
}
bool KvOFXFIProfile::supportsBanking() const {
  return response_ && response_->messageSetProfileBanking();
}
bool KvOFXFIProfile::supportsCreditCardStatements() const {
  return response_ && response_->messageSetProfileCreditCard();
}

std::shared_ptr<KvOFXMessageSetProfile> KvOFXFIProfile::profileForMessageSet(qint32 type) const {
  // Null has two meanings here: a code without an entry, such as 11, or a known set that this
  // profile lacks.
  switch (type) {
    case KvOFXMessageSetTypeSignOn:
      return messageSetProfileSignOn();
    case KvOFXMessageSetTypeSignUp:
      return messageSetProfileSignUp();
    case KvOFXMessageSetTypeBanking:
      return messageSetProfileBanking();
    case KvOFXMessageSetTypeCreditCard:
      return messageSetProfileCreditCard();
    default:
      return nullptr;
  }
}

std::shared_ptr<KvOFXMessageSetProfileSignOn> KvOFXFIProfile::messageSetProfileSignOn() const {
  return response_ ? response_->messageSetProfileSignOn() : nullptr;
}
std::shared_ptr<KvOFXMessageSetProfileSignUp> KvOFXFIProfile::messageSetProfileSignUp() const {
  return response_ ? response_->messageSetProfileSignUp() : nullptr;
}
std::shared_ptr<KvOFXMessageSetProfileBanking> KvOFXFIProfile::messageSetProfileBanking() const {
  return response_ ? response_->messageSetProfileBanking() : nullptr;
}
std::shared_ptr<KvOFXMessageSetProfileCreditCard> KvOFXFIProfile::messageSetProfileCreditCard()
    const {
  return response_ ? response_->messageSetProfileCreditCard() : nullptr;
}

QString KvOFXFIProfile::description() const {
  return response_ ? response_->description() : QStringLiteral("KvOFXFIProfile");
}
