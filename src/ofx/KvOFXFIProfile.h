#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>
#include <optional>

class KvOFXFIProfileResponse;
class KvOFXMessageSetProfile;
class KvOFXMessageSetProfileBanking;
class KvOFXMessageSetProfileCreditCard;
class KvOFXMessageSetProfileSignOn;
class KvOFXMessageSetProfileSignUp;

// Message-set codes for asking a profile for one of its sets; the profile request's own set
// (Profile) and every other code have no entry in a profile.
enum KvOFXMessageSetType : qint32 {
  KvOFXMessageSetTypeSignOn = 1,
  KvOFXMessageSetTypeSignUp = 2,
  KvOFXMessageSetTypeBanking = 3,
  KvOFXMessageSetTypeCreditCard = 4,
  KvOFXMessageSetTypeProfile = 11,
};

// The cached form of an institution's profile: the profile response, written to and restored
// from its OFX text. Values keep "&", "<" and ">" (escaped in the text); what the text cannot
// hold is lost on the way (a repeated LANGUAGE or PROCDAYSOFF keeps none).
class KvOFXFIProfile {
 public:
  // `initWithProfileResponse:`.
  explicit KvOFXFIProfile(const std::shared_ptr<KvOFXFIProfileResponse>& response);
  // `initWithData:`: the cached bytes; unreadable bytes give an empty response.
  explicit KvOFXFIProfile(const QByteArray& data);
  ~KvOFXFIProfile();

  const std::shared_ptr<KvOFXFIProfileResponse>& fiProfileResponse() const { return response_; }
  // The response's OFX text as UTF-8; none without a response.
  std::optional<QByteArray> data() const;
  QString fiName() const;
  bool supportsSignUp() const;
  bool supportsBanking() const;
  // Whether the profile has a credit-card message set.
  bool supportsCreditCardStatements() const;
  // The profile keeps none of these sets: always no.
  bool supportsInvestmentStatements() const { return false; }
  bool supportsInterbankFundsTransfer() const { return false; }
  bool supportsWireFundsTransfer() const { return false; }
  bool supportsPayments() const { return false; }
  bool supportsGeneralEMail() const { return false; }
  bool supportsInvestmentSecurityList() const { return false; }
  // The profile of codes 1 to 4; none for any other code.
  std::shared_ptr<KvOFXMessageSetProfile> profileForMessageSet(qint32 type) const;
  std::shared_ptr<KvOFXMessageSetProfileSignOn> messageSetProfileSignOn() const;
  std::shared_ptr<KvOFXMessageSetProfileSignUp> messageSetProfileSignUp() const;
  std::shared_ptr<KvOFXMessageSetProfileBanking> messageSetProfileBanking() const;
  std::shared_ptr<KvOFXMessageSetProfileCreditCard> messageSetProfileCreditCard() const;
  // The response's description, or "KvOFXFIProfile" without one.
  QString description() const;

 private:
  std::shared_ptr<KvOFXFIProfileResponse> response_;
};
