/*
 * Holds an institution's profile as plain texts, a date, a sign-on list and shared pointers to
 * four message-set profiles. The values come from a parsed dictionary or, after the default
 * constructor, from the setters, which store what they get without checking it. Getters return
 * references to the members, so a later setter call changes what such a reference shows.
 * KvOFXFIProfile reads the sets from here and takes a null pointer as a set that is not supported.
 */
#pragma once

#include "KvOFXResponse.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>

#include <memory>

// Only pointers to these classes are kept, so declarations are enough here; code that calls into a
// set must include that set's own header.
class KvOFXMessageSetProfileBanking;
class KvOFXMessageSetProfileCreditCard;
class KvOFXMessageSetProfileSignOn;
class KvOFXMessageSetProfileSignUp;
class KvOFXSignOnInfo;

// What an institution says about itself (the PROFRS content): name and address, the sign-on
// realms and the profiles of the sign-on, sign-up, banking and credit-card message sets. No
// element is required; a MSGSETLIST that lists a set twice gives the first.
class KvOFXFIProfileResponse : public KvOFXResponse {
 public:
  // Starts with empty texts, an invalid update time, no sign-on list and four null sets.
  KvOFXFIProfileResponse();
  // Expects the profile's elements as direct keys of the dictionary; a key that is missing leaves
  // its field as the default constructor does.
  explicit KvOFXFIProfileResponse(const QVariantMap& parseDict);
  ~KvOFXFIProfileResponse() override;

  QString className() const override { return QStringLiteral("KvOFXFIProfileResponse"); }
  // "KvOFXFIProfile" with the fields that are set, the sign-on infos and the banking and
  // sign-on profiles.
  QString description() const override;

  const QString& fiName() const { return fiName_; }
  void setFiName(const QString& v) { fiName_ = v; }
  // Holds up to three lines separated by line breaks when it was parsed.
  const QString& address() const { return address_; }
  void setAddress(const QString& v) { address_ = v; }
  const QString& city() const { return city_; }
  void setCity(const QString& v) { city_ = v; }
  const QString& state() const { return state_; }
  void setState(const QString& v) { state_ = v; }
  const QString& postalCode() const { return postalCode_; }
  void setPostalCode(const QString& v) { postalCode_ = v; }
  const QString& country() const { return country_; }
  void setCountry(const QString& v) { country_ = v; }
  const QString& customerServicePhoneNumber() const { return customerServicePhoneNumber_; }
  void setCustomerServicePhoneNumber(const QString& v) { customerServicePhoneNumber_ = v; }
  const QString& technicalSupportPhoneNumber() const { return technicalSupportPhoneNumber_; }
  void setTechnicalSupportPhoneNumber(const QString& v) { technicalSupportPhoneNumber_ = v; }
  const QString& faxNumber() const { return faxNumber_; }
  void setFaxNumber(const QString& v) { faxNumber_ = v; }
  const QString& informationURL() const { return informationURL_; }
  void setInformationURL(const QString& v) { informationURL_ = v; }
  const QString& email() const { return email_; }
  void setEmail(const QString& v) { email_ = v; }
  // In UTC when parsed. Check isValid() before use, as a missing or unreadable DTPROFUP gives an
  // invalid value.
  const QDateTime& updateTime() const { return updateTime_; }
  void setUpdateTime(const QDateTime& v) { updateTime_ = v; }
  // None when the list is absent or empty.
  const std::optional<QList<std::shared_ptr<KvOFXSignOnInfo>>>& signonInfoList() const {
    return signonInfoList_;
  }
  // Keeps an empty list as it is, whereas parsing leaves none. The entries must not be null,
  // because description() dereferences each one.
  void setSignonInfoList(const std::optional<QList<std::shared_ptr<KvOFXSignOnInfo>>>& v) {
    signonInfoList_ = v;
  }
  const std::shared_ptr<KvOFXMessageSetProfileSignOn>& messageSetProfileSignOn() const {
    return signOn_;
  }
  // Shares the object with the caller; passing null removes the set, and the same holds for the
  // other three set setters.
  void setMessageSetProfileSignOn(const std::shared_ptr<KvOFXMessageSetProfileSignOn>& v) {
    signOn_ = v;
  }
  const std::shared_ptr<KvOFXMessageSetProfileSignUp>& messageSetProfileSignUp() const {
    return signUp_;
  }
  void setMessageSetProfileSignUp(const std::shared_ptr<KvOFXMessageSetProfileSignUp>& v) {
    signUp_ = v;
  }
  const std::shared_ptr<KvOFXMessageSetProfileBanking>& messageSetProfileBanking() const {
    return banking_;
  }
  void setMessageSetProfileBanking(const std::shared_ptr<KvOFXMessageSetProfileBanking>& v) {
    banking_ = v;
  }
  const std::shared_ptr<KvOFXMessageSetProfileCreditCard>& messageSetProfileCreditCard() const {
    return creditCard_;
  }
  void setMessageSetProfileCreditCard(const std::shared_ptr<KvOFXMessageSetProfileCreditCard>& v) {
    creditCard_ = v;
  }

 private:
  // The parsing constructor's last step: fills the four set pointers from the MSGSETLIST
  // dictionary and leaves those without an entry untouched.
  void readMessageSetList(const QVariantMap& list);

  QString fiName_;
  QString address_;
  QString city_;
  QString state_;
  QString postalCode_;
  QString country_;
  QString customerServicePhoneNumber_;
  QString technicalSupportPhoneNumber_;
  QString faxNumber_;
  QString informationURL_;
  QString email_;
  QDateTime updateTime_;
  // Parsing gives either no value or a list with at least one entry.
  std::optional<QList<std::shared_ptr<KvOFXSignOnInfo>>> signonInfoList_;
  std::shared_ptr<KvOFXMessageSetProfileSignOn> signOn_;
  std::shared_ptr<KvOFXMessageSetProfileSignUp> signUp_;
  std::shared_ptr<KvOFXMessageSetProfileBanking> banking_;
  std::shared_ptr<KvOFXMessageSetProfileCreditCard> creditCard_;
};
