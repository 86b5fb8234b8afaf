#pragma once

#include "SecureBuffer.h"

#include "../chipcard/KvHBCICardDDVProtocol.h"
#include "../syntax/KvHBCIError.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

class HNSHA_Signaturabschluss;
class HNSHK_Signaturkopf;
class KvHBCIBPDObject;
class KvHBCICard;
class KvHBCIException;
class KvHBCIJobValues;
class KvHBCIMessage;
class KvHBCIMessageCreatorProtocol;
class KvHBCIOnlineAccountSettings;
class KvHBCISecurityProfile;
class KvHBCISegment;
class KvHBCISegmentHKTAN;
class KvHBCIUPDAccountObject;

// Builds the messages of one FinTS dialog inside their security envelopes: dialog
// initialisation, job messages, the HKTAN messages of the two-step TAN procedures and the dialog
// end. PIN/TAN: the PIN and TAN stand in HNSHA and the message is delivered inside the create
// call. DDV: the card gives the sequence counter, message key and MAC; the content is encrypted
// with two-key triple DES and the message delivered on the card's last answer. RSA cards and
// key files offer no working operations here and end with an error, as does every case that
// would otherwise leave the dialog waiting. Errors go to the out-parameter or to the delegate;
// nothing is delivered after an error. Owned by its dialog; main thread only.
class KvHBCIMessageCreator : public KvHBCICardDDVProtocol {
 public:
  // Null without settings.
  static std::unique_ptr<KvHBCIMessageCreator> initWithOnlineAccountSettings(
      const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings);
  // `settings` must not be null.
  explicit KvHBCIMessageCreator(const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings);
  ~KvHBCIMessageCreator() override;
  KvHBCIMessageCreator(const KvHBCIMessageCreator&) = delete;
  KvHBCIMessageCreator& operator=(const KvHBCIMessageCreator&) = delete;

  KvHBCIMessageCreatorProtocol* delegate() const { return delegate_; }
  void setDelegate(KvHBCIMessageCreatorProtocol* delegate) { delegate_ = delegate; }

  void createDialogInitMessage(KvHBCIErrorPtr* error);
  void createDialogEndMessageWithMessageNumberDialogID(qint64 number, const QString& dialogID,
                                                       KvHBCIErrorPtr* error);
  void createMessageFromJobValuesMessageNumberDialogIDAufsetzpunkt(
      const std::shared_ptr<KvHBCIJobValues>& jobValues, qint64 number, const QString& dialogID,
      const std::optional<QString>& aufsetzpunkt, KvHBCIErrorPtr* error);
  // The finished HKTAN message, returned at once (no delegate call, no card), or null with the
  // error.
  std::shared_ptr<KvHBCIMessage> HKTAN_2SchrittTANEinreichungMessageNumberDialogIDSegmentTAN(
      qint64 number, const QString& dialogID, const std::shared_ptr<KvHBCISegment>& segment,
      const std::optional<kvp::SecureBuffer>& tan, const std::optional<QString>& orderReference,
      KvHBCIErrorPtr* error);

  // The anonymous dialog (customer 9999999999) for the bank parameter data: plain messages
  // without security envelope, or none when they cannot be written.
  std::optional<QByteArray> anonymousDialogInitMessage() const;
  // FinTS 2.2's form of it (PIN/TAN only, else none): an enveloped message of user 99999999
  // with a placeholder PIN.
  std::optional<QByteArray> dialogInitMessageForAnonymousUser() const;
  std::optional<QByteArray> anonymousDialogEndMessageWithMessageNumberDialogID(
      qint64 number, const QString& dialogID) const;

  std::shared_ptr<KvHBCISegmentHKTAN> createHKTANforSegmentOrderReference(
      const std::shared_ptr<KvHBCISegment>& segment, const std::optional<QString>& orderReference);
  std::shared_ptr<KvHBCISegment> createSegmentForJobValuesVersionAufsetzpunkt(
      const std::shared_ptr<KvHBCIJobValues>& jobValues, quint32 version,
      const std::optional<QString>& aufsetzpunkt);
  quint64 getHighestVersionForJob(const QString& jobCode) const;

  const std::shared_ptr<KvHBCIMessage>& hbciMessage() const { return hbciMessage_; }
  const std::shared_ptr<KvHBCIUPDAccountObject>& updAccount() const { return updAccount_; }

  // DDV card answers.
  void ddvCardFinishedPinVerification(KvHBCICardDDV* card) override;
  void ddvCardCanceledPinVerification(KvHBCICardDDV* card) override;
  void ddvCardCurrentSequenceCounter(KvHBCICardDDV* card, quint64 counter) override;
  void ddvCardDidCreateEncryptedKeyAndMAC(KvHBCICardDDV* card, const QList<QByteArray>& keys,
                                          const QByteArray& mac) override;
  void ddvCardRequestFailedWithError(KvHBCICardDDV* card, const QString& error) override;

  static KvHBCIErrorPtr createErrorForException(const KvHBCIException& exception);

 private:
  void configNewMessageWithMessageNumberDialogIDTAN(qint64 number, const QString& dialogID,
                                                    const std::optional<kvp::SecureBuffer>& tan);
  void startSecurityOperationsWithSecurityLevel(qint64 level);
  void startDDVSecurity();
  void fail(const KvHBCIErrorPtr& error);
  void deliver();

  std::shared_ptr<KvHBCIOnlineAccountSettings> oaSettings_;
  std::shared_ptr<KvHBCISecurityProfile> securityProfile_;
  std::shared_ptr<KvHBCICard> hbciCard_;
  std::shared_ptr<KvHBCIUPDAccountObject> updAccount_;
  std::shared_ptr<KvHBCIBPDObject> bpd_;
  KvHBCIMessageCreatorProtocol* delegate_ = nullptr;
  std::shared_ptr<KvHBCIMessage> hbciMessage_;
  // The signature pair of the message under construction (the card's answers complete them).
  std::shared_ptr<HNSHK_Signaturkopf> head_;
  std::shared_ptr<HNSHA_Signaturabschluss> tail_;
};
