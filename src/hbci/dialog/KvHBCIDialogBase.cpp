#include "KvHBCIDialogBase.h"

#include "KvHBCIKeys.h"

#include "KvHBCIDKKKUTransactionHook.h"
#include "KvHBCIDialogProtocol.h"
#include "KvHBCIMessageCreator.h"
#include "KvHBCIResult_AccountBalance.h"
#include "KvHBCITanChallengeDelegateProtocol.h"

#include "../chipcard/KvHBCICardDDV.h"
#include "../crypto/BRCrypto.h"
#include "../crypto/BRCryptoError.h"
#include "../parser/KvHBCIBPDObject.h"
#include "../parser/KvHBCICacheDataController.h"
#include "../parser/KvHBCIMessageInterpreter.h"
#include "../parser/KvHBCIMessageParser.h"
#include "../parser/KvHBCIResultBankMessage.h"
#include "../parser/KvHBCIUPDObject.h"
#include "../syntax/KavaroHBCIController.h"
#include "../syntax/KvHBCIJobGetBDPAnonymous.h"
#include "../syntax/KvHBCIJobValues.h"
#include "../syntax/KvHBCIKeys.h"
#include "../syntax/KvHBCIMessage.h"
#include "../syntax/KvHBCIOnlineAccountSettings.h"
#include "../syntax/KvHBCISecurityProfile.h"
#include "../syntax/KvHBCISegment.h"
#include "../syntax/KvHBCIUPDAccountObject.h"
#include "../syntax/KvHBCI_ResultObject_HIDAB.h"
#include "../syntax/KvHBCI_ResultObject_HITUB.h"
#include "../../platform/SystemError.h"

#include <QtCore/QTimer>

#include <algorithm>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

const QString kDialogInit = QStringLiteral("DialogInit");
const QString kDialogClose = QStringLiteral("DialogClose");
const QString kSendTAN = QStringLiteral("sendTAN");
const QString kDialogInitAnonymous = QStringLiteral("DialogInitAnonymous");
const QString kDialogCloseAnonymous = QStringLiteral("DialogCloseAnonymous");
const QString kUnknown = QStringLiteral("unknown");

QString latin1(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

// Answers go to the log readable: control characters and what ISO Latin-1 cannot show are
// dropped. The bytes are written as Latin-1 from `out` on, straight into the log's room; the end
// of what was written is answered.
char16_t* appendReadableLogText(char16_t* out, const QByteArray& bytes) {
  const char* in = bytes.constData();
  const char* const end = in + bytes.size();
#ifdef __SSE2__
  // A statement is megabytes of readable text broken every few dozen bytes by CR LF: sixteen
  // bytes are widened at once and the run up to the first dropped one kept. The store may write
  // past what is kept, never past the room: the output runs behind the input.
  const __m128i zero = _mm_setzero_si128();
  const __m128i flip = _mm_set1_epi8(char(0x80));
  while (end - in >= 16) {
    const __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    // With the top bit flipped, below 0x20 is below -96 and 0x7f..0x9f is -1..31 (signed).
    const __m128i s = _mm_xor_si128(bytes16, flip);
    const __m128i dropped = _mm_or_si128(
        _mm_cmplt_epi8(s, _mm_set1_epi8(-96)),
        _mm_and_si128(_mm_cmpgt_epi8(s, _mm_set1_epi8(-2)), _mm_cmplt_epi8(s, _mm_set1_epi8(32))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes16, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes16, zero));
    const int mask = _mm_movemask_epi8(dropped);
    if (mask == 0) {
      in += 16;
      out += 16;
    } else {
      const int kept = __builtin_ctz(unsigned(mask));
      in += kept + 1;
      out += kept;
    }
  }
#endif
  for (; in < end; ++in) {
    const auto u = static_cast<unsigned char>(*in);
    if (u < 0x20 || (u >= 0x7f && u < 0xa0)) continue;
    *out++ = char16_t(u);
  }
  return out;
}

QString localizedText(const char* key) { return KvHBCIJobValues::localized(key); }

// An error of `type` whose title is `reason` and whose text is `description`.
KvHBCIErrorPtr typedError(const QString& type, const QString& description, const QString& reason) {
  const QString t = type.isEmpty() ? QStringLiteral("HBCIDialogError") : type;
  const QString d = description.isEmpty() ? kUnknown : description;
  const QString r = reason.isEmpty() ? kUnknown : reason;
  // The reason is the error's title; once more as its suggestion, an alert showed it twice.
  return KvHBCIError::errorWithNSError(
      kvp::SystemError(t, 1,
                       {{kvp::SystemError::LocalizedDescriptionKey, d},
                        {kvp::SystemError::LocalizedFailureReasonErrorKey, r}}));
}

// Jobs that move money or change the bank's orders: every job that is not a query, but for the
// PIN's own. When the answer to one is lost, only the account's statement or the bank's order
// list tells whether it was carried out.
bool isOrder(const KvHBCIJobValues& job) {
  if (job.isGetterJob()) return false;
  switch (job.kind()) {
    case KvHBCIJobKind::Base:
    case KvHBCIJobKind::ChangePIN:
    case KvHBCIJobKind::HKPSP:
      return false;
    default:
      return true;
  }
}

// "%@" in a localised format takes the job's name; a missing name leaves "%@" out.
QString withJobName(const char* key, const std::optional<QString>& name) {
  return KvHBCIJobValues::withArguments(localizedText(key), {name.value_or(QString())});
}

}  // namespace

// The open challenge: who continues once the TANs are known, the HITAN segments of the answer,
// the one shown and the TANs entered so far.
struct KvHBCIDialogBase::TanChallenge {
  std::function<void()> callback;
  bool isLastTanChallenge = false;
  std::shared_ptr<KvHBCIMessageInterpreter> interpreter;
  QString orderReference;
  QMap<QString, kvp::SecureBuffer> tanResults;  // masked until written into the message
  QList<ParsedSegmentDict> segments;
  qsizetype next = 0;
};

KvHBCIDialogBase::KvHBCIDialogBase(const KvCTransportSettings& transport)
    : KvHBCIDialogNetworkBase(transport), alive_(std::make_shared<KvHBCIDialogBase*>(this)) {}

KvHBCIDialogBase::~KvHBCIDialogBase() {
  // A card that answers late must not reach a dialog that is gone.
  if (settings_) {
    if (auto* ddv = dynamic_cast<KvHBCICardDDV*>(settings_->hbciCard().get());
        ddv && ddv->ddvDelegate() == this)
      ddv->setDdvDelegate(nullptr);
  }
}

std::optional<QString> KvHBCIDialogBase::runningJobID() const {
  if (!runningJob_) return std::nullopt;
  return runningJob_->jobCode();
}

// --- start ---

bool KvHBCIDialogBase::tanVersionUnsupported() const {
  // The settings find no HKTAN version the software builds (at most 5) that lists the user's
  // method although the bank offers two-step procedures: an order without its TAN would be
  // refused, so none is sent.
  if (settings_->securityProfile()->method() != KvHBCISecurityProfile::kMethodPinTan) return false;
  if (settings_->hktan_segment_version() != 0) return false;
  const auto bpd = KvHBCICacheDataController::defaultHBCICacheController()
                       ->BPDForCountryCodeAndBankCodeContextKey(
                           settings_->country, settings_->bank_id, settings_->context_key);
  return bpd && bpd->getHighestVersionForJob(QStringLiteral("HKTAN")) > 5;
}

bool KvHBCIDialogBase::startDialogAccountSettingsDelegate(
    const std::shared_ptr<KvHBCIJobValues>& job,
    const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings, KvHBCIDialogProtocol* delegate) {
  if (dialogIsFinished() || !delegate || !settings || !settings->server_url ||
      settings->server_url->isEmpty() || delegate_ || runningJob_ || !job)
    return false;
  receivedTransactionsData_.clear();
  delegate_ = delegate;
  settings_ = settings;
  runningJob_ = job;
  messageCreator_ = KvHBCIMessageCreator::initWithOnlineAccountSettings(settings_);
  messageCreator_->setDelegate(this);
  const auto bpd = KvHBCICacheDataController::defaultHBCICacheController()
                       ->BPDForCountryCodeAndBankCodeContextKey(
                           settings_->country, settings_->bank_id, settings_->context_key);
  jobRequiresTAN_ = bpd && bpd->jobRequiresTAN(job->jobCode());
  totalMessagesToSend_ =
      2 + (jobRequiresTAN_ ? 1 : 0) + (job->subJobs.isEmpty() ? 1 : quint64(job->subJobs.size()));
  if (jobRequiresTAN_ && tanVersionUnsupported()) {
    sendDelegateDialogErrorWithTypeDescriptionReason(
        QStringLiteral("TANProcessTypeError"),
        localizedText("_TAN_PROCEDURE_VERSION_NOT_SUPPORTED").isEmpty()
            ? QStringLiteral("The bank's TAN procedure version is not supported.")
            : localizedText("_TAN_PROCEDURE_VERSION_NOT_SUPPORTED"),
        QStringLiteral("The bank offers the TAN method only in HKTAN versions above 5."));
    return false;
  }
  if (jobRequiresTAN_ && settings_->tanProcessType() == 0) {
    sendDelegateDialogErrorWithTypeDescriptionReason(
        QStringLiteral("TANProcessTypeError"), QStringLiteral("Unknown TAN process type."),
        QStringLiteral("Could not determine TAN process type."));
    return false;
  }
  KvHBCIErrorPtr error;
  if (sendDialogInit(&error)) return true;
  // The creator's failure would otherwise leave the job waiting for an answer that never comes.
  if (!finalReportSent_) reportSendFailure(error);
  return false;
}

bool KvHBCIDialogBase::startDialogUpdateBPDAnonymousFromBank_withOnlineAccountSettingsDelegate(
    const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings, KvHBCIDialogProtocol* delegate) {
  if (dialogIsFinished() || !settings || !delegate || delegate_ || runningJob_) return false;
  delegate_ = delegate;
  settings_ = settings;
  runningJob_ = std::make_shared<KvHBCIJobGetBDPAnonymous>();
  messageCreator_ = KvHBCIMessageCreator::initWithOnlineAccountSettings(settings_);
  messageCreator_->setDelegate(this);
  totalMessagesToSend_ = 2;
  sendDelegateProgressUpdate();
  if (sendAnonymousInitDialog()) return true;
  sendDelegateDialogErrorWithTypeDescriptionReason(
      QStringLiteral("MessageCreationError"),
      QStringLiteral("Could not create BPD Anonymous request message"), kUnknown);
  return false;
}

// --- sending ---

bool KvHBCIDialogBase::sendDialogInit(KvHBCIErrorPtr* error) {
  if (dialogIsFinished() || !settings_->server_url || httpRequestRunning()) return false;
  lastAction_ = kDialogInit;
  KvHBCIErrorPtr own;
  messageCreator_->createDialogInitMessage(&own);
  if (own) KvHBCIError::report(error, own);
  return !own && !finalReportSent_;
}

bool KvHBCIDialogBase::sendAnonymousInitDialog() {
  if (dialogIsFinished() || !settings_->server_url || httpRequestRunning()) return false;
  const std::optional<QByteArray> message =
      settings_->hbci_version == 220 ? messageCreator_->dialogInitMessageForAnonymousUser()
                                     : messageCreator_->anonymousDialogInitMessage();
  if (!message) return false;
  lastAction_ = kDialogInitAnonymous;
  return sendRaw(*message, latin1(*message));
}

bool KvHBCIDialogBase::sendAnonymousDialogCloseWithMessageNumber() {
  // The anonymous dialog ends unsigned: the user's PIN has no place in it.
  if (dialogIsFinished() || !settings_->server_url || httpRequestRunning()) return false;
  const auto message = messageCreator_->anonymousDialogEndMessageWithMessageNumberDialogID(
      qint64(messageCount_), dialogID_.value_or(QStringLiteral("0")));
  if (!message) {
    sendTargetUnknownError();
    return false;
  }
  lastAction_ = kDialogCloseAnonymous;
  return sendRaw(*message, latin1(*message));
}

bool KvHBCIDialogBase::sendDialogClose(KvHBCIErrorPtr* error) {
  if (dialogIsFinished() || !settings_->server_url) return false;
  KvHBCIErrorPtr own;
  lastAction_ = kDialogClose;
  messageCreator_->createDialogEndMessageWithMessageNumberDialogID(
      qint64(messageCount_), dialogID_.value_or(QStringLiteral("0")), &own);
  if (own) {
    KvHBCIError::report(error, own);
    // Without the end message the dialog would wait for an answer that never comes.
    if (!finalReportSent_) sendDelegateDialogErrorWithError(own);
    return false;
  }
  return !finalReportSent_;
}

bool KvHBCIDialogBase::sendJobSegmentWithAufsetzpunktError(const std::optional<QString>& point,
                                                           KvHBCIErrorPtr* error) {
  if (dialogIsFinished()) return false;
  KvHBCIErrorPtr own;
  lastAction_ = runningJob_->jobCode();
  messageCreator_->createMessageFromJobValuesMessageNumberDialogIDAufsetzpunkt(
      runningJob_, qint64(messageCount_), dialogID_.value_or(QStringLiteral("0")), point, &own);
  if (own) {
    KvHBCIError::report(error, own);
    return false;
  }
  return !finalReportSent_;
}

bool KvHBCIDialogBase::sendTANRequestProcess1WithError(KvHBCIErrorPtr* error) {
  if (dialogIsFinished()) return false;
  KvHBCIErrorPtr own;
  lastAction_ = kSendTAN;
  messageCreator_->createMessageFromJobValuesMessageNumberDialogIDAufsetzpunkt(
      runningJob_, qint64(messageCount_), dialogID_.value_or(QStringLiteral("0")), std::nullopt,
      &own);
  if (own) {
    KvHBCIError::report(error, own);
    return false;
  }
  return !finalReportSent_;
}

namespace {

// Exactly one TAN goes with an order; anything else is an error in the slot.
bool oneTan(const QMap<QString, kvp::SecureBuffer>& tans, KvHBCIErrorPtr* error) {
  if (tans.size() == 1) return true;
  const auto made = KvHBCIError::errorWithTitleDescription(
      QStringLiteral("TAN Error"),
      tans.isEmpty() ? QStringLiteral("No TAN supplied.")
                     : QStringLiteral("Sending more than one TAN is not supported."));
  if (error && *error) made->addSubError(*error);
  if (error) *error = made;
  return false;
}

}  // namespace

bool KvHBCIDialogBase::sendTANsRequestWithErrorTansAndReferences(
    KvHBCIErrorPtr* error, const QMap<QString, kvp::SecureBuffer>& tans) {
  if (dialogIsFinished()) return false;
  if (!oneTan(tans, error)) return false;
  KvHBCIErrorPtr own;
  const auto message = messageCreator_->HKTAN_2SchrittTANEinreichungMessageNumberDialogIDSegmentTAN(
      qint64(messageCount_), dialogID_.value_or(QStringLiteral("0")), nullptr, tans.first(),
      tans.firstKey(), &own);
  if (own) KvHBCIError::report(error, own);
  if (!message) return false;
  lastAction_ = kSendTAN;
  return sendMessage(message);
}

bool KvHBCIDialogBase::sendTanProcess1MessageWithErrorTansAndReferencesSetLastAction(
    KvHBCIErrorPtr* error, const QMap<QString, kvp::SecureBuffer>& tans, const QString& action) {
  if (dialogIsFinished() || !tanProcess1Message_) return false;
  if (!oneTan(tans, error)) return false;
  const auto message = tanProcess1Message_;
  message->setMessageNumber(qint64(messageCount_));
  message->setTan(tans.first());
  lastAction_ = action;
  return sendMessage(message);
}

void KvHBCIDialogBase::messageCreatorDidCreateMessage(
    KvHBCIMessageCreator* creator, const std::shared_ptr<KvHBCIMessage>& message) {
  if (dialogIsFinished()) return;
  if (!message) {
    sendTargetUnknownError();
    return;
  }
  if (settings_->tanProcessType() == 2 && jobRequiresTAN_ && runningJob_) {
    const auto segment = message->getSegmentByID(runningJob_->jobCode());
    if (segment) {
      // TAN process 1: the order waits until its TAN is known; the bank first gets its hash.
      tanProcess1Message_ = message;
      KvHBCIErrorPtr error;
      const auto hktan = creator->HKTAN_2SchrittTANEinreichungMessageNumberDialogIDSegmentTAN(
          qint64(messageCount_), dialogID_.value_or(QStringLiteral("0")), segment, std::nullopt,
          std::nullopt, &error);
      if (!hktan) {
        reportSendFailure(error);
        return;
      }
      sendMessage(hktan);
      return;
    }
  }
  sendMessage(message);
}

void KvHBCIDialogBase::messageCreatorFailedWithError(KvHBCIMessageCreator* /*creator*/,
                                                     const KvHBCIErrorPtr& error) {
  sendDelegateDialogErrorWithError(error);
}

bool KvHBCIDialogBase::sendMessage(const std::shared_ptr<KvHBCIMessage>& message) {
  if (dialogIsFinished() || !message) return false;
  // A PIN or TAN that ISO Latin-1 cannot carry would go out empty.
  if (message->hasUnencodableText()) {
    sendDelegateDialogErrorWithTypeDescriptionReason(
        QStringLiteral("MessageCreationError"), QStringLiteral("Could not create HBCI message."),
        QStringLiteral("A text of the message cannot be written in ISO Latin-1."));
    return false;
  }
  // The message object holds PIN and TAN only masked; the bytes that carry them are wiped once
  // handed to the transport.
  QByteArray wire = message->wireData();
  if (wire.isEmpty()) {
    sendDelegateDialogErrorWithTypeDescriptionReason(
        QStringLiteral("MessageCreationError"), QStringLiteral("Could not create HBCI message."),
        QStringLiteral("A secret of the message could not be written."));
    return false;
  }
  const bool sent = sendRaw(wire, message->log());
  kvp::SecureBuffer::wipe(wire);
  if (!sent) return false;
  lastSentHbciMessage_ = message;
  return true;
}

bool KvHBCIDialogBase::sendRaw(const QByteArray& bytes, const QString& logText) {
  if (dialogIsFinished()) return false;
  const auto& profile = *settings_->securityProfile();
  QByteArray data = bytes;
  if (settings_->use_base64 && profile.method() == KvHBCISecurityProfile::kMethodPinTan)
    data = bytes.toBase64();
  // The Base64 form carries the PIN as much as the message: it goes the same way.
  const kvp::WipeOnExit wipeData(data);
  addLog(QStringLiteral("Message sent to bank:\n%1\n%2")
             .arg(settings_->server_url.value_or(QString()), logText));
  // A message with the order's segment may be carried out at once (a bank may waive the TAN);
  // one with its TAN is.
  const bool carriesJob =
      runningJob_ && (lastAction_ == runningJob_->jobCode() || lastAction_ == kSendTAN);
  const bool order = runningJob_ && isOrder(*runningJob_);
  if (carriesJob && order) {
    // Written down before it may be carried out: a kill from here on leaves it known.
    const bool settled = orderVerdict_ == KvHBCIOrderVerdict::Executed ||
                         orderVerdict_ == KvHBCIOrderVerdict::Refused;
    if (!settled && delegate_ && !delegate_->dialogOrderWillBeSent()) {
      sendDelegateDialogErrorWithTypeDescriptionReason(QStringLiteral("MessageCreationError"),
                                                       localizedText("_ORDER_NOT_RECORDED"),
                                                       localizedText("_ORDER_NOT_RECORDED_REASON"));
      return false;
    }
    settleOrderVerdict(KvHBCIOrderVerdict::InDoubt);
  }
  // A message may reach the bank twice only when it asks and changes nothing: the dialog's
  // opening, a query's job with its TAN, and the end of a query's dialog. The end of an order's
  // dialog goes once: a bank that read it already would answer the second with an error.
  const bool closing = lastAction_ == kDialogClose || lastAction_ == kDialogCloseAnonymous;
  const bool mayRepeat = carriesJob ? runningJob_->isGetterJob() : !(closing && order);
  // What the answer must name as the message it answers.
  sentMessageNumber_ = qint64(messageCount_);
  sentDialogID_ = dialogID_.value_or(QStringLiteral("0"));
  switch (profile.hbciMedium()) {
    case KvHBCISecurityProfile::kMediumNone:
      transmit(data, false, mayRepeat);
      break;
    case KvHBCISecurityProfile::kMediumChipcard:
      transmit(data, true, mayRepeat);
      break;
    default:
      // Key files carry no working security operations: nothing would ever answer.
      if (orderVerdict_ == KvHBCIOrderVerdict::InDoubt)
        settleOrderVerdict(KvHBCIOrderVerdict::None);
      sendDelegateDialogErrorWithTypeDescriptionReason(
          QStringLiteral("MessageCreationError"), QStringLiteral("Could not create HBCI message."),
          QStringLiteral("Key files are not supported as security medium."));
      return false;
  }
  ++messageCount_;
  sendDelegateProgressUpdate();
  return true;
}

void KvHBCIDialogBase::transmit(const QByteArray& data, bool tcp, bool mayRepeat) {
  const QString host = settings_->server_url.value_or(QString());
  if (tcp)
    sendDataTCPToHostUseBase64(data, host, settings_->use_base64);
  else
    sendDataHTTPToHostUseBase64(data, host, settings_->use_base64, mayRepeat);
}

// --- answers ---

void KvHBCIDialogBase::handleError(const KvHBCIErrorPtr& error) {
  // Nothing of the message reached the bank.
  if (orderVerdict_ == KvHBCIOrderVerdict::InDoubt) settleOrderVerdict(KvHBCIOrderVerdict::None);
  reportTransportFailure(error);
}

void KvHBCIDialogBase::handleAnswerLost(const KvHBCIErrorPtr& error) {
  reportTransportFailure(error);
}

void KvHBCIDialogBase::reportTransportFailure(const KvHBCIErrorPtr& error) {
  if (endingAfterFault_) {
    addLog(QStringLiteral("The dialog end was not answered: %1")
               .arg(error ? error->title() : kUnknown));
    finishAfterDialogEnd();
    return;
  }
  if (finalReportSent_) return;
  transportFailed_ = true;
  sendDelegateDialogErrorWithError(error);
}

KvHBCIErrorPtr KvHBCIDialogBase::orderOutcomeOf(const KvHBCIErrorPtr& cause) const {
  if (orderVerdict_ != KvHBCIOrderVerdict::InDoubt ||
      (cause && cause->domain() == orderOutcomeUnknownDomain()))
    return cause;
  auto error = KvHBCIError::errorWithTitleDescription(localizedText("_ORDER_MAY_BE_CARRIED_OUT"),
                                                      localizedText("_ORDER_ANSWER_LOST"));
  error->setDomain(orderOutcomeUnknownDomain());
  if (cause) error->addSubError(cause);
  return error;
}

void KvHBCIDialogBase::analyseAnswer(const QByteArray& answer) {
  if (endingAfterFault_) {
    // Whatever the bank answers to the end, the report held back is what the user must see.
    QByteArray shown = answer;
    if (settings_->use_base64 &&
        settings_->securityProfile()->method() == KvHBCISecurityProfile::kMethodPinTan)
      shown = QByteArray::fromBase64(answer);
    addAnswerLog(QLatin1StringView("Message received from bank:\n"), shown);
    finishAfterDialogEnd();
    return;
  }
  if (dialogIsFinished() || !settings_) return;
  resultDict_.clear();
  // The answer is kept as bytes: a text copy of each statement page would double what the dialog
  // writes per answer, and only an answer that cannot be parsed is shown as text.
  resultDict_.insert(QStringLiteral("originalData"), answer);
  const bool pinTan =
      settings_->securityProfile()->method() == KvHBCISecurityProfile::kMethodPinTan;
  if (pinTan && settings_->use_base64) {
    QByteArray compact = answer;
    compact.replace('\r', QByteArray()).replace('\n', QByteArray()).replace(' ', QByteArray());
    const auto decoded =
        QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) resultDict_.insert(QStringLiteral("decodedData"), *decoded);
    finishAnalyseAnswer_logAnswer(decoded ? *decoded : QByteArray());
  } else if (pinTan) {
    resultDict_.insert(QStringLiteral("decodedData"), answer);
    finishAnalyseAnswer_logAnswer(answer);
  } else {
    addAnswerLog(QLatin1StringView("Encrypted Message received from bank:\n"), answer);
    resultDict_.insert(QStringLiteral("originalAnswerData"), answer);
    startDecryptData(answer);
  }
}

void KvHBCIDialogBase::startDecryptData(const QByteArray& data) {
  if (data.isEmpty()) {
    if (delegate_) {
      sendDelegateDialogErrorWithError(
          typedError(QStringLiteral("CommunicationError"), QStringLiteral("Missing result data"),
                     QStringLiteral("Result data is missing for decryption. Dialog canceled!")));
      cancelDialog();
    }
    return;
  }
  KvHBCIMessageParser parser;
  parser.setParseInternalHNVSDSegments(false);
  KvHBCIErrorPtr parseError;
  const auto segments = parser.parseMessagesError(data, &parseError);
  if (!segments || segments->isEmpty()) {
    if (delegate_) {
      handleParserError(parseError, data);
      cancelDialog();
    }
    return;
  }
  std::optional<QByteArray> key, encrypted;
  std::optional<qint64> start, length;
  for (const ParsedSegmentDict& segment : *segments) {
    const auto code = KvHBCIMessageInterpreter::kennungOfSegmentDictVersionBezugssegment(
        segment, nullptr, nullptr);
    if (code == QLatin1String("HNVSK")) {
      const QVariant value =
          segment.value(KV_HBCI_KEY(HNVSK_VerschluesselungsAlgoDict))
              .toMap()
              .value(KV_HBCI_KEY(DEG_VerschluesselungWertAlgoParameterSchluessel));
      key = value.isValid() ? std::optional<QByteArray>(value.toByteArray()) : std::nullopt;
    } else if (code == QLatin1String("HNVSD")) {
      const QVariant bytes = segment.value(KV_HBCI_KEY(BinaryData));
      const QVariant from = segment.value(KV_HBCI_KEY(BinaryDataStartPos));
      const QVariant size = segment.value(KV_HBCI_KEY(BinaryDataLength));
      encrypted = bytes.isValid() ? std::optional<QByteArray>(bytes.toByteArray()) : std::nullopt;
      start = from.isValid() ? std::optional<qint64>(from.toLongLong()) : std::nullopt;
      length = size.isValid() ? std::optional<qint64>(size.toLongLong()) : std::nullopt;
    }
  }
  if (key && encrypted && start && length) {
    resultDict_.insert(QStringLiteral("encryptedData"), *encrypted);
    auto* card = dynamic_cast<KvHBCICardDDV*>(settings_->hbciCard().get());
    if (!card) {
      // Nobody could decrypt the answer: waiting would never end.
      sendDelegateDialogErrorWithError(KvHBCIError::errorWithTitleDescription(
          QStringLiteral("Security error"), QStringLiteral("Unable to decrypt message.")));
      return;
    }
    card->setDdvDelegate(this);
    cardTimer_ = std::make_unique<QTimer>();
    cardTimer_->setSingleShot(true);
    QObject::connect(cardTimer_.get(), &QTimer::timeout, [this] {
      if (auto* ddv = dynamic_cast<KvHBCICardDDV*>(settings_->hbciCard().get());
          ddv && ddv->ddvDelegate() == this)
        ddv->setDdvDelegate(nullptr);
      sendDelegateDialogErrorWithError(KvHBCIError::errorWithTitleDescription(
          QStringLiteral("Security error"),
          QStringLiteral("The chip card did not decrypt the bank's answer in time.")));
    });
    cardTimer_->start(cardTimeout_);
    card->decryptKey(*key);
    return;
  }
  finishAnalyseAnswer_logAnswer(data);
}

void KvHBCIDialogBase::ddvCardDidDecryptKey(KvHBCICardDDV* card, const QByteArray& key) {
  if (card && card->ddvDelegate() == this) card->setDdvDelegate(nullptr);
  if (cardTimer_) cardTimer_->stop();
  if (dialogIsFinished()) return;
  std::optional<QByteArray> plain;
  // Decryption removes no padding: the message ends at its last segment end.
  if (key.size() >= 16) {
    BRCryptoError cryptoError;
    plain = BRCrypto::TripleDESdecryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
        resultDict_.value(QStringLiteral("encryptedData")).toByteArray(), key.left(8),
        key.mid(8, 8), BRCrypto::kModeCBC, QByteArray(8, '\0'), BRCrypto::kPaddingZero,
        &cryptoError);
  }
  if (!plain) {
    sendDelegateDialogErrorWithError(KvHBCIError::errorWithTitleDescription(
        QStringLiteral("Security error"), QStringLiteral("Unable to decrypt message.")));
    return;
  }
  const qsizetype end = plain->lastIndexOf('\'');
  if (end > 0) plain->truncate(end + 1);
  resultDict_.insert(QStringLiteral("decryptedMessagePartData"), *plain);
  finishAnalyseAnswer_logAnswer(*plain);
}

void KvHBCIDialogBase::ddvCardRequestFailedWithError(KvHBCICardDDV* card, const QString& error) {
  // The card went away or refused while the answer waited for its key: no key will come.
  if (card && card->ddvDelegate() == this) card->setDdvDelegate(nullptr);
  if (cardTimer_) cardTimer_->stop();
  if (dialogIsFinished()) return;
  auto e = KvHBCIError::errorWithTitleDescription(QStringLiteral("Security error"),
                                                  QStringLiteral("Unable to decrypt message."));
  if (!error.isEmpty())
    e->addSubError(KvHBCIError::errorWithTitleDescription(QStringLiteral("Chip card"), error));
  sendDelegateDialogErrorWithError(e);
}

void KvHBCIDialogBase::finishAnalyseAnswer_logAnswer(const QByteArray& answer) {
  addAnswerLog(QLatin1StringView("Message received from bank:\n"), answer);
  if (!dialogIsFinished()) answer_resultInterpretation();
}

void KvHBCIDialogBase::answer_resultInterpretation() {
  std::optional<QByteArray> bytes;
  if (resultDict_.contains(QStringLiteral("decryptedMessagePartData")))
    bytes = resultDict_.value(QStringLiteral("originalAnswerData")).toByteArray();
  else if (resultDict_.contains(QStringLiteral("decodedData")))
    bytes = resultDict_.value(QStringLiteral("decodedData")).toByteArray();
  else if (resultDict_.contains(QStringLiteral("originalData")))
    bytes = resultDict_.value(QStringLiteral("originalData")).toByteArray();
  if (!bytes || bytes->isEmpty()) {
    if (delegate_)
      sendDelegateDialogErrorWithError(typedError(
          QStringLiteral("CommunicationError"), QStringLiteral("Missing result data"),
          QStringLiteral("Result data is missing for interpretation. Dialog canceled!")));
    return;
  }
  // Text that does not begin as a FinTS message may still split into "segments" at its colons:
  // it is no bank message, whatever a parser would make of it.
  if (!bytes->startsWith("HNHBK:")) {
    if (delegate_) handleParserError(nullptr, *bytes);
    return;
  }
  // A message whose head gives another size was cut short or padded on the way.
  if (bytes->startsWith("HNHBK:1:3+") && bytes->size() >= 22) {
    bool number = false;
    const qint64 declared = bytes->mid(10, 12).toLongLong(&number);
    if (number && declared != bytes->size() &&
        !resultDict_.contains(QStringLiteral("decryptedMessagePartData"))) {
      if (delegate_)
        sendDelegateDialogErrorWithError(typedError(
            QStringLiteral("InterpretationError"), QStringLiteral("Wrong message length"),
            QStringLiteral("The answer's head gives %1 bytes, %2 arrived.")
                .arg(declared)
                .arg(bytes->size())));
      return;
    }
  }
  KvHBCIMessageParser parser;
  if (resultDict_.contains(QStringLiteral("decryptedMessagePartData")))
    parser.setHnvsdDecryptedData(
        resultDict_.value(QStringLiteral("decryptedMessagePartData")).toByteArray());
  KvHBCIErrorPtr parseError;
  const auto segments = parser.parseMessagesError(bytes, &parseError);
  if (!segments) {
    if (delegate_) handleParserError(parseError, *bytes);
    return;
  }
  auto interpreter = std::make_shared<KvHBCIMessageInterpreter>();
  if (!interpreter->interpretMessageAccountSettings(segments, settings_.get())) {
    if (delegate_)
      sendDelegateDialogErrorWithError(typedError(
          QStringLiteral("InterpretationError"), QStringLiteral("Could not interpret answer"),
          QStringLiteral("Answer could be parsed but not interpreted")));
    return;
  }
  if (!answersMessageSent(*interpreter)) return;
  // The bank's answer to the message that may have carried out the order was read: its verdict
  // on the order is what the user hears, whatever comes after it.
  if (orderVerdict_ == KvHBCIOrderVerdict::InDoubt)
    settleOrderVerdict(verdictOfAnswer(*interpreter));
  if (interpreter->foundMessages()) hbciMessages_.append(*interpreter->foundMessages());
  if (!standardInterpretationChecks(*interpreter)) return;
  if (interpreter->foundError()) {
    if (runningJobWasSuccessful_ && isIgnoreErrorIfSucessfull())
      sendDelegateSucessfullyFinishedJob();
    else
      standardErrorHandling(*interpreter);
    return;
  }
  if (checkForAndProcessTanChallenges(interpreter,
                                      [this] { continueAfterProcessingTanChallenges(nullptr); }))
    return;
  continueAfterProcessingTanChallenges(interpreter);
  challenge_.reset();
}

bool KvHBCIDialogBase::answersMessageSent(const KvHBCIMessageInterpreter& interpreter) {
  // The head of an answer names its dialog and number, and the message it answers: a late copy
  // of an earlier answer on a kept connection (or one of another dialog) would shift every later
  // answer onto the wrong message.
  const std::optional<QString>& dialog = interpreter.foundDialogID();
  const std::optional<qint64>& number = interpreter.foundMessageNumber();
  const std::optional<QString>& referenceDialog = interpreter.foundReferenceDialogID();
  const std::optional<qint64>& referenceNumber = interpreter.foundReferenceMessageNumber();
  QString mismatch;
  if (dialogID_ && dialog != dialogID_)
    mismatch = QStringLiteral("dialog %1, expected %2")
                   .arg(dialog.value_or(QStringLiteral("(none)")), *dialogID_);
  else if (number != sentMessageNumber_)
    mismatch = QStringLiteral("message number %1, expected %2")
                   .arg(number ? QString::number(*number) : QStringLiteral("(none)"))
                   .arg(sentMessageNumber_);
  else if (referenceNumber && *referenceNumber != sentMessageNumber_)
    mismatch = QStringLiteral("reference message number %1, expected %2")
                   .arg(*referenceNumber)
                   .arg(sentMessageNumber_);
  // The answer to a dialog's first message may name the dialog by the ID it has just been given.
  else if (referenceDialog && *referenceDialog != sentDialogID_ &&
           !(sentDialogID_ == QLatin1String("0") && referenceDialog == dialog))
    mismatch =
        QStringLiteral("reference dialog %1, expected %2").arg(*referenceDialog, sentDialogID_);
  if (mismatch.isEmpty()) {
    if (!dialogID_) dialogID_ = dialog;
    return true;
  }
  addLog(QStringLiteral("The answer is not the answer to the message sent: %1.").arg(mismatch));
  // (The reason is the error's title.)
  sendDelegateDialogErrorWithTypeDescriptionReason(
      QStringLiteral("InterpretationError"), localizedText("_ANSWER_TO_ANOTHER_MESSAGE_REASON"),
      localizedText("_ANSWER_TO_ANOTHER_MESSAGE"));
  return false;
}

bool KvHBCIDialogBase::standardInterpretationChecks(const KvHBCIMessageInterpreter& interpreter) {
  // A dialog the bank ended needs no end of ours, also when the answer reports an error.
  if (interpreter.foundDialogEnd()) setDialogIsFinished();
  if (doWeHaveAPINError(interpreter)) return false;
  if (interpreter.resetSystemIDifDialogInit() && lastAction_ == kDialogInit) {
    auto cache = KvHBCICacheDataController::defaultHBCICacheController();
    const auto upd = cache->UPDForCountryCodeAndBankCodeAndUserIDContextKey(
        settings_->country, settings_->bank_id, settings_->user_id, settings_->context_key);
    if (upd) {
      upd->setSystemID(std::nullopt);
      cache->saveUPDsForContextKey(settings_->context_key);
    }
  }
  if (interpreter.foundDialogEnd()) setDialogIsFinished();
  return true;
}

bool KvHBCIDialogBase::doWeHaveAPINError(const KvHBCIMessageInterpreter& interpreter) {
  if (!interpreter.foundPINError() && !interpreter.foundAuthanticationError()) return false;
  authenticationRefused_ = true;
  if (const auto& card = settings_->hbciCard()) card->setCardRequiresVerification(true);
  QString reason = localizedText(interpreter.foundPINError() ? "_WRONG_PIN_REASON"
                                                             : "_AUTHENTICATION_ERROR_REASON") +
                   QStringLiteral("\n\n") + localizedText("_HBCI_MESSAGES");
  for (const auto& message :
       interpreter.foundMessages().value_or(QList<std::shared_ptr<KvHBCIResultBankMessage>>()))
    if (message) reason += QStringLiteral("\n") + message->description();
  runningJobWasSuccessful_ = false;
  sendDelegateDialogErrorWithTypeDescriptionReason(
      QStringLiteral("AuthenticationError"),
      localizedText(interpreter.foundPINError() ? "_WRONG_PIN" : "_AUTHENTICATION_ERROR"), reason);
  return true;
}

QString KvHBCIDialogBase::bankMessagesReason(
    const QList<std::shared_ptr<KvHBCIResultBankMessage>>& earlier,
    const QList<std::shared_ptr<KvHBCIResultBankMessage>>& now) const {
  QString reason = localizedText("_HBCI_MESSAGES");
  for (const auto* list : {&earlier, &now})
    for (const auto& message : *list)
      if (message) reason += QStringLiteral("\n") + message->description();
  return reason;
}

void KvHBCIDialogBase::standardErrorHandling(const KvHBCIMessageInterpreter& interpreter) {
  foundErrors_ = true;
  const auto messages =
      interpreter.foundMessages().value_or(QList<std::shared_ptr<KvHBCIResultBankMessage>>());
  // An error answering the dialog end itself must not ask for another end: the bank could
  // answer each one with an error again, and the dialog would never finish.
  const bool endAnswered = lastAction_ == kDialogClose || lastAction_ == kDialogCloseAnonymous;
  if (!interpreter.foundDialogEnd() && !endAnswered) {
    foundMessagesOnError_.append(messages);
    sendDialogClose();
    return;
  }
  if (runningJobWasSuccessful_ && isIgnoreErrorIfSucessfull()) {
    sendDelegateSucessfullyFinishedJob();
    return;
  }
  sendDelegateDialogErrorWithTypeDescriptionReason(
      QStringLiteral("HBCIError"), QStringLiteral("HBCI Error"),
      bankMessagesReason(foundMessagesOnError_, messages));
}

void KvHBCIDialogBase::handleStandardDialogClosedResponseFromBank() {
  if (jobRefused_) {
    // An order the account does not allow was never sent: it must not pass as done.
    sendDelegateDialogErrorWithTypeDescriptionReason(
        QStringLiteral("DialogError"), withJobName("_DIALOG_XYZ_CANCELED", runningJob_->jobName()),
        withJobName("_JOB_NOT_ALLOWED_FOR_ACCOUNT", runningJob_->jobName()));
    return;
  }
  if (!foundErrors_ || (runningJobWasSuccessful_ && isIgnoreErrorIfSucessfull())) {
    sendDelegateSucessfullyFinishedJob();
    return;
  }
  sendDelegateDialogErrorWithTypeDescriptionReason(
      QStringLiteral("HBCIError"), QStringLiteral("HBCI Error"),
      foundMessagesOnError_.isEmpty() ? kUnknown : bankMessagesReason(foundMessagesOnError_, {}));
}

bool KvHBCIDialogBase::isIgnoreErrorIfSucessfull() const {
  return runningJob_ && runningJob_->isGetterJob();
}

bool KvHBCIDialogBase::isJobAvailableForAccountSettings(const QString& jobCode) const {
  const auto upd =
      KvHBCICacheDataController::defaultHBCICacheController()
          ->UPDForCountryCodeAndBankCodeAndUserIDContextKey(
              settings_->country, settings_->bank_id, settings_->user_id, settings_->context_key);
  if (!upd) return false;
  for (const auto& account : upd->getAccountDefinitionsForUserCountryCode(
           settings_->user_id, settings_->country.value_or(QString()).toLongLong())) {
    if (account &&
        KavaroHBCIController::sameAccountIDID2(account->accountID, settings_->account_id) &&
        account->isJobAllowed(jobCode))
      return true;
  }
  return false;
}

// --- TAN challenges ---

bool KvHBCIDialogBase::checkForAndProcessTanChallenges(
    const std::shared_ptr<KvHBCIMessageInterpreter>& interpreter, std::function<void()> callback) {
  if (!interpreter->foundChallangeRequired() || !interpreter->found_HITAN_Segments()) return false;
  challenge_ = std::make_unique<TanChallenge>();
  challenge_->callback = std::move(callback);
  challenge_->interpreter = interpreter;
  challenge_->segments = *interpreter->found_HITAN_Segments();
  return showNextChallenge();
}

// Walks the HITAN segments from the next one on and shows the first that asks for a TAN.
// True when the dialog now waits or has ended.
bool KvHBCIDialogBase::showNextChallenge() {
  TanChallenge& record = *challenge_;
  while (record.next < record.segments.size()) {
    const qsizetype index = record.next++;
    const ParsedSegmentDict& hitan = record.segments.at(index);
    record.isLastTanChallenge = index == record.segments.size() - 1;
    const QVariant processValue = hitan.value(KV_HBCI_KEY(HITAN_TANProzess));
    const qint64 process = processValue.isValid() ? processValue.toLongLong() : 0;
    QString text = hitan.value(KV_HBCI_KEY(HITAN_Challange)).toString();
    const bool hasText = hitan.contains(KV_HBCI_KEY(HITAN_Challange));
    std::optional<QString> reference;
    if (hitan.contains(KV_HBCI_KEY(HITAN_Auftragsreferenz)))
      reference = hitan.value(KV_HBCI_KEY(HITAN_Auftragsreferenz)).toString();
    if (process == 1 && !reference) reference = kUnknown;
    if (processValue.isValid() && reference && hasText && (process == 4 || process == 1)) {
      const QByteArray hhd = hitan.value(KV_HBCI_KEY(HITAN_Challange_HHD_UC)).toByteArray();
      std::optional<QByteArray> optical;
      if (!hhd.isEmpty()) {
        optical = hhd;
      } else if (text.size() >= 7 && text.startsWith(QLatin1String("CHLGUC"))) {
        const qsizetype cut = text.indexOf(QLatin1String("CHLGTEXT"));
        QString first = text.left(cut < 0 ? text.size() : cut);
        first.remove(QLatin1Char(' '));
        const QString second = cut < 0 ? QString() : text.mid(cut + 8);
        if (cut >= 0 && first.size() >= 10 && second.size() >= 4) {
          optical = (QStringLiteral("0") + first.mid(10)).toLatin1();
          text = second.mid(4)
                     .replace(QLatin1String("?'"), QLatin1String("'"))
                     .replace(QLatin1String("?+"), QLatin1String("+"))
                     .replace(QLatin1String("?:"), QLatin1String(":"))
                     .replace(QLatin1String("?@"), QLatin1String("@"))
                     .replace(QLatin1String("??"), QLatin1String("?"));
        }
        // Without its text part, or shorter than its fixed parts, the challenge is shown as it
        // stands and without optical data.
      } else if (text.startsWith(QLatin1String("CHLGTEXT")) && text.size() >= 12) {
        text = text.mid(12);
        if (!hhd.isNull()) optical = hhd;
      }
      record.orderReference = *reference;
      const std::weak_ptr<KvHBCIDialogBase*> guard = alive_;
      const bool taken =
          tanDelegate_ && tanDelegate_->tanForChallengeHHD_UC_ChallengeDataTargetActionCancelAction(
                              text, optical,
                              [guard](const QString& tan) {
                                if (const auto dialog = guard.lock()) (*dialog)->addTanToDict(tan);
                              },
                              [guard] {
                                if (const auto dialog = guard.lock()) (*dialog)->tanCanceled();
                              });
      if (!taken) {
        sendDelegateDialogErrorWithTypeDescriptionReason(
            QStringLiteral("TANChallangeError"),
            QStringLiteral("TAN Challange Delegate is missing!"),
            QStringLiteral("TAN Challange Delegate is missing!"));
        cancelDialog();
      }
      return true;
    }
    if (!processValue.isValid() || (process != 1 && process != 2 && process != 4)) {
      sendDelegateDialogErrorWithTypeDescriptionReason(
          QStringLiteral("TANChallangeError"), QStringLiteral("TAN Challange Prozess ID is not 4!"),
          QStringLiteral("TAN Challange Prozess ID is %1").arg(process));
      cancelDialog();
      return true;
    }
    if (process == 4 && !reference) {
      sendDelegateDialogErrorWithTypeDescriptionReason(
          QStringLiteral("TANChallangeError"), QStringLiteral("Auftragsreferenz is missing!"),
          QStringLiteral("Auftragsreferenz is missing!"));
      cancelDialog();
      return true;
    }
  }
  return false;
}

void KvHBCIDialogBase::addTanToDict(const QString& tan) {
  if (!challenge_ || dialogIsFinished() || endingAfterFault_) return;
  challenge_->tanResults.insert(challenge_->orderReference, kvp::SecureBuffer(tan));
  // A later challenge of the same answer is shown before the dialog goes on.
  if (!challenge_->isLastTanChallenge && showNextChallenge()) return;
  if (!challenge_ || dialogIsFinished()) return;
  const auto callback = challenge_->callback;
  if (callback) callback();
}

// --- continuation ---

namespace {

// The entries of the earlier pages of a paged list, empty for the first page.
template <typename List>
List earlierPage(std::any& result) {
  auto* earlier = std::any_cast<List>(&result);
  return earlier ? std::move(*earlier) : List();
}

}  // namespace

bool KvHBCIDialogBase::collectResults(const KvHBCIMessageInterpreter& interpreter) {
  const QString job = runningJob_->jobCode();
  const QList<ParsedSegmentDict> results = interpreter.foundResultsForJobSegment(job);
  QList<ParsedSegmentDict> resultSegments;
  for (const ParsedSegmentDict& segment : results)
    if (segment.contains(KV_HBCI_KEY(MessageParserResultSegment))) resultSegments.append(segment);
  if (interpreter.found_DIKKS_Segments()) {
    auto balance = KvHBCIResult_AccountBalance::createHbciAccountBalanceFromDikksSegments(
        interpreter.found_DIKKS_Segments());
    runningJobResult_ = balance ? std::any(balance) : std::any();
  } else if (interpreter.found_DIKKU_Segments()) {
    // Lists the bank pages by continuation points are the sum of their pages, as statements
    // are: keeping only the last page would hide the entries of the earlier ones.
    QList<std::any> transactions = earlierPage<QList<std::any>>(runningJobResult_);
    for (const ParsedSegmentDict& segment : *interpreter.found_DIKKU_Segments())
      for (const QVariant& entry : segment.value(KV_HBCI_KEY(DIKKU_UmsaetzeArray)).toList()) {
        std::any made = KvHBCIDKKKUTransactionHook::createDkkkuTransactionFromDict(entry.toMap());
        if (made.has_value()) transactions.append(std::move(made));
      }
    runningJobResult_ = transactions;
  } else if (interpreter.found_HITUB_Segments()) {
    auto orders = earlierPage<QList<std::shared_ptr<KvHBCI_ResultObject_HITUB>>>(runningJobResult_);
    for (const ParsedSegmentDict& segment : *interpreter.found_HITUB_Segments()) {
      const auto order = segment.value(KV_HBCI_KEY(HITUB_Segment))
                             .value<std::shared_ptr<KvHBCI_ResultObject_HITUB>>();
      if (order) orders.append(order);
    }
    runningJobResult_ = orders;
  } else if (interpreter.found_HIDAB_Segments()) {
    auto orders = earlierPage<QList<std::shared_ptr<KvHBCI_ResultObject_HIDAB>>>(runningJobResult_);
    for (const ParsedSegmentDict& segment : *interpreter.found_HIDAB_Segments()) {
      const auto order = segment.value(KV_HBCI_KEY(HIDAB_Segment))
                             .value<std::shared_ptr<KvHBCI_ResultObject_HIDAB>>();
      if (order) orders.append(order);
    }
    runningJobResult_ = orders;
  } else if (job == QLatin1String("HKSAL")) {
    auto balance = KvHBCIResult_AccountBalance::createHbciAccountBalanceFromHisalSegments(
        interpreter.found_HISAL_Segments(), *settings_);
    runningJobResult_ = balance ? std::any(balance) : std::any();
  } else if (interpreter.found_HIKAZ_Segments()) {
    for (const ParsedSegmentDict& segment : *interpreter.found_HIKAZ_Segments())
      receivedTransactionsData_.append(
          segment.value(KV_HBCI_KEY(HIKAZ_GebuchteUmsaetze_Data)).toByteArray());
  } else if (auto* earlier = std::any_cast<QList<ParsedSegmentDict>>(&runningJobResult_)) {
    // A list the bank pages by continuation points (scheduled transfers, standing orders) is
    // the sum of its pages; keeping only the last page would hide the orders of the earlier ones.
    earlier->append(resultSegments);
  } else {
    runningJobResult_ = resultSegments;
  }
  // A continuation point of the last sent message asks for the next page.
  const auto& points = interpreter.found_Parameters_for_Segments();
  if (points && lastSentHbciMessage_ && !points->isEmpty()) {
    for (auto it = points->cbegin(); it != points->cend(); ++it) {
      if (!lastSentHbciMessage_->getNameOfSegment(it.key().toLongLong()) || it.value().isEmpty())
        continue;
      const QString point = it.value().first();
      if (point.isEmpty()) break;
      KvHBCIErrorPtr error;
      lastAction_ = job;
      if (!sendJobSegmentWithAufsetzpunktError(point, &error))
        reportSendFailure(error);
      else
        ++totalMessagesToSend_;
      return true;
    }
  }
  return false;
}

void KvHBCIDialogBase::continueAfterProcessingTanChallenges(
    const std::shared_ptr<KvHBCIMessageInterpreter>& passed) {
  if (finalReportSent_) return;
  const qint32 T = settings_->tanProcessType();
  // The answer being evaluated decides; only the continuation started by a TAN reads the
  // answer that carried the challenge. (Reading the challenge's answer again for the answer
  // after the TAN would lose that answer's results.)
  const std::shared_ptr<KvHBCIMessageInterpreter> I =
      passed ? passed : (challenge_ ? challenge_->interpreter : nullptr);
  const QMap<QString, kvp::SecureBuffer> R =
      challenge_ ? challenge_->tanResults : QMap<QString, kvp::SecureBuffer>();
  const QString A = lastAction_;
  const QString J = runningJob_->jobCode();
  if (!I) return;

  // Phase 1: results.
  const bool hasResults = !I->foundResultsForJobSegment(J).isEmpty() ||
                          (J == QLatin1String("HKKAZ") && I->found_HIKAZ_Segments()) ||
                          (J == QLatin1String("HKSAL") && I->found_HISAL_Segments());
  const bool closing = A == kDialogClose || A == kDialogCloseAnonymous;
  // A query whose TAN went with HKTAN gets its results in the answer to that HKTAN.
  if ((A == J && (I->foundSuccessful() || hasResults)) || (A == kSendTAN && hasResults)) {
    if (collectResults(*I)) return;
    runningJobWasSuccessful_ = true;
  } else if (A == J && I->foundNoDataAvailable()) {
    runningJobWasSuccessful_ = true;
  } else if (!A.isEmpty() && runningJobWasSuccessful_ && (dialogIsFinished() || closing)) {
    handleStandardDialogClosedResponseFromBank();
    return;
  }

  // Phase 2: the next message.
  if (!dialogIsFinished() && !A.isEmpty()) {
    const bool tanJob = jobRequiresTAN_;
    KvHBCIErrorPtr error;
    if (A == kDialogInit) {
      if (J != QLatin1String("HKSPA") && J != QLatin1String("HKPAE") &&
          !isJobAvailableForAccountSettings(J)) {
        // A query the account does not offer ends without result; an order is refused.
        if (runningJob_->isGetterJob())
          runningJobWasSuccessful_ = true;
        else
          jobRefused_ = true;
        sendDialogClose();
        return;
      }
      bool sent = true;
      if (T == 1 || T == 3 || !tanJob) {
        sent = sendJobSegmentWithAufsetzpunktError(std::nullopt, &error);
      } else if (T == 2) {
        sent = sendTANRequestProcess1WithError(&error);
      } else {
        sendDialogClose();
        return;
      }
      if (!sent) reportSendFailure(error);
      return;
    }
    if (A == J) {
      // A bank that carried the order out at once (it waived the TAN) asks for no TAN.
      if (T == 3 && tanJob && orderVerdict_ != KvHBCIOrderVerdict::Executed) {
        if (!sendTANsRequestWithErrorTansAndReferences(&error, R)) reportSendFailure(error);
        return;
      }
      if (I->foundSuccessful()) runningJobWasSuccessful_ = true;
      sendDialogClose();
      return;
    }
    if (A == kSendTAN) {
      if (T == 2 && tanJob && tanProcess1Message_) {
        if (!sendTanProcess1MessageWithErrorTansAndReferencesSetLastAction(&error, R, J))
          reportSendFailure(error);
        return;
      }
      if (!(T == 2 && tanJob) && I->foundSuccessful()) runningJobWasSuccessful_ = true;
      sendDialogClose();
      return;
    }
  }

  // Phase 3: the end of the dialog.
  if (dialogIsFinished()) {
    if (closing)
      handleStandardDialogClosedResponseFromBank();
    else if (runningJobWasSuccessful_)
      sendDelegateSucessfullyFinishedJob();
    else
      sendDelegateDialogErrorWithTypeDescriptionReason(
          QStringLiteral("DialogError"),
          withJobName("_DIALOG_XYZ_CANCELED", runningJob_->jobName()),
          localizedText("_DIALOG_ERROR_UNKNOWN"));
    return;
  }
  if (closing)
    handleStandardDialogClosedResponseFromBank();
  else if (A == kDialogInitAnonymous)
    sendAnonymousDialogCloseWithMessageNumber();
  else
    sendDialogClose();
}

// --- reports ---

void KvHBCIDialogBase::insertLogEntry(const QString& entry) {
  char16_t* at = openLogRoom(entry.size());
  std::copy_n(reinterpret_cast<const char16_t*>(entry.constData()), entry.size(), at);
  closeLogRoom(entry.size(), entry.size());
}

char16_t* KvHBCIDialogBase::openLogRoom(qsizetype room) {
  if (log_.isEmpty()) {
    log_ = QStringLiteral("Dialog Log:");
    logEntriesEnd_ = log_.size();
  }
  // The bank messages' block always ends the log: a new entry goes in before it, so that only
  // that block moves, never the answers logged so far. The room grows by doubling (an insert
  // that does not fit would make a block of exactly the new size, and the next one would copy
  // the whole log again), and an entry is written straight into it.
  const qsizetype tail = log_.size() - logEntriesEnd_;
  const qsizetype needed = log_.size() + room;
  if (log_.capacity() < needed) log_.reserve(std::max(needed, 2 * log_.capacity()));
  log_.resize(needed);
  char16_t* const data = reinterpret_cast<char16_t*>(log_.data());
  std::memmove(data + logEntriesEnd_ + room, data + logEntriesEnd_,
               size_t(tail) * sizeof(char16_t));
  return data + logEntriesEnd_;
}

void KvHBCIDialogBase::closeLogRoom(qsizetype room, qsizetype written) {
  char16_t* const data = reinterpret_cast<char16_t*>(log_.data());
  const qsizetype tailStart = logEntriesEnd_ + room;
  std::memmove(data + logEntriesEnd_ + written, data + tailStart,
               size_t(log_.size() - tailStart) * sizeof(char16_t));
  log_.truncate(log_.size() - (room - written));
  logEntriesEnd_ += written;
}

void KvHBCIDialogBase::addLog(const QString& entry) {
  insertLogEntry(QStringLiteral("\n\n") + entry);
}

void KvHBCIDialogBase::addAnswerLog(QLatin1StringView heading, const QByteArray& answer) {
  // Written into the log's room without a copy of its own: a statement's answers are most of it.
  const qsizetype room = 2 + heading.size() + answer.size();
  char16_t* const begin = openLogRoom(room);
  char16_t* out = begin;
  *out++ = u'\n';
  *out++ = u'\n';
  for (const char c : heading) *out++ = char16_t(static_cast<unsigned char>(c));
  out = appendReadableLogText(out, answer);
  closeLogRoom(room, out - begin);
}

QString KvHBCIDialogBase::createLogStringFromCommunicationMessagesArray() const {
  if (log_.isEmpty()) {
    log_ = QStringLiteral("Dialog Log:");
    logEntriesEnd_ = log_.size();
  }
  if (logMessagesWritten_ < 0) {
    log_ += QStringLiteral("\n\n") + localizedText("_HBCI_MESSAGES");
    logMessagesWritten_ = 0;
  }
  // Bank messages are only ever added, so the block grows by the new ones.
  for (qsizetype i = logMessagesWritten_; i < hbciMessages_.size(); ++i)
    if (const auto& message = hbciMessages_[i])
      log_ += QStringLiteral("\n") + message->description();
  logMessagesWritten_ = hbciMessages_.size();
  return log_;
}

void KvHBCIDialogBase::sendDelegateProgressUpdate() {
  if (!delegate_) return;
  const float progress = dialogIsFinished() || totalMessagesToSend_ == 0
                             ? 1.0f
                             : float(double(messageCount_) / double(totalMessagesToSend_));
  delegate_->dialogProgressUpdateLog(progress, createLogStringFromCommunicationMessagesArray());
}

void KvHBCIDialogBase::sendDelegateSucessfullyFinishedJob() {
  // An order is done only when the bank said so; otherwise its outcome is unknown or it failed.
  if (!finalReportSent_ && runningJob_ && isOrder(*runningJob_) &&
      orderVerdict_ != KvHBCIOrderVerdict::Executed) {
    sendDelegateDialogErrorWithTypeDescriptionReason(
        QStringLiteral("DialogError"), withJobName("_DIALOG_XYZ_CANCELED", runningJob_->jobName()),
        localizedText("_DIALOG_ERROR_UNKNOWN"));
    return;
  }
  setDialogIsFinished();
  if (finalReportSent_) return;
  finalReportSent_ = true;
  if (!receivedTransactionsData_.isEmpty())
    runningJobResult_ = QVariantMap{{QStringLiteral("mt940Data"), receivedTransactionsData_}};
  if (!delegate_) return;
  delegate_->dialogProgressUpdateLog(1.0f, createLogStringFromCommunicationMessagesArray());
  if (laterFault_ && orderVerdict_ == KvHBCIOrderVerdict::Executed)
    delegate_->dialogCarriedOutOrderBeforeFault(laterFault_);
  delegate_->dialogResultLogHbciMessages(
      runningJobResult_, createLogStringFromCommunicationMessagesArray(), hbciMessages_);
}

void KvHBCIDialogBase::sendDelegateDialogErrorWithError(const KvHBCIErrorPtr& cause) {
  if (endingAfterFault_) {
    // The end itself failed: the report held back is still the one that counts.
    finishAfterDialogEnd();
    return;
  }
  // Every error report passes here: while an order's answer is owed, whatever ended the dialog
  // (a lost or unreadable answer, one that answers another message, a card that could not
  // decrypt it) leaves its outcome unknown.
  const KvHBCIErrorPtr error = orderOutcomeOf(cause);
  if (!finalReportSent_ && dialogEndOwed()) {
    heldError_ = error;
    endDialogBeforeReport();
    return;
  }
  // Whatever failed after the bank carried the order out is told beside it, not instead of it.
  if (orderVerdict_ == KvHBCIOrderVerdict::Executed) {
    reportOrderCarriedOut(error);
    return;
  }
  setDialogIsFinished();
  if (finalReportSent_) return;
  finalReportSent_ = true;
  KvHBCIErrorPtr made = error;
  if (!made) {
    made = KvHBCIError::errorWithNSError(
        kvp::SystemError(QStringLiteral("HBCIDialogError"), 1,
                         {{kvp::SystemError::LocalizedDescriptionKey, kUnknown},
                          {kvp::SystemError::LocalizedFailureReasonErrorKey, kUnknown},
                          {kvp::SystemError::LocalizedRecoverySuggestionErrorKey, kUnknown}}));
  }
  if (!delegate_) return;
  delegate_->dialogProgressUpdateLog(1.0f, createLogStringFromCommunicationMessagesArray());
  delegate_->dialogEndedWithErrorLogHbciMessages(
      made, createLogStringFromCommunicationMessagesArray(), hbciMessages_);
}

void KvHBCIDialogBase::reportOrderCarriedOut(const KvHBCIErrorPtr& laterFault) {
  if (finalReportSent_) return;
  if (laterFault && !laterFault_) {
    laterFault_ = laterFault;
    addLog(QStringLiteral("The bank carried out the order; afterwards: %1")
               .arg(laterFault->title().isEmpty() ? laterFault->error_description()
                                                  : laterFault->title()));
  }
  sendDelegateSucessfullyFinishedJob();
}

KvHBCIOrderVerdict KvHBCIDialogBase::verdictOfAnswer(
    const KvHBCIMessageInterpreter& interpreter) const {
  bool refused = false;
  bool carriedOut = false;
  bool tanAsked = false;
  const auto weigh = [&](qint64 code) {
    if (code >= 9000)
      refused = true;
    else if (code == 10 || code == 20)
      carriedOut = true;
    else if (code == 30)
      tanAsked = true;
  };
  bool aboutTheOrder = false;
  if (runningJob_ && lastSentHbciMessage_) {
    const QString job = runningJob_->jobCode();
    const auto& bySegment = interpreter.foundSegmentCodes();
    for (auto it = bySegment.cbegin(); it != bySegment.cend(); ++it) {
      const std::optional<QString> name = lastSentHbciMessage_->getNameOfSegment(it.key());
      if (!name || (*name != job && *name != QLatin1String("HKTAN"))) continue;
      aboutTheOrder = true;
      for (const qint64 code : it.value()) weigh(code);
    }
  }
  // A bank that names no segment speaks of the message as a whole.
  if (!aboutTheOrder)
    for (const qint64 code : interpreter.foundMessageCodes()) weigh(code);
  if (tanAsked && !refused) return KvHBCIOrderVerdict::None;
  if (refused && !carriedOut && !tanAsked) return KvHBCIOrderVerdict::Refused;
  if (carriedOut && !refused) return KvHBCIOrderVerdict::Executed;
  return KvHBCIOrderVerdict::InDoubt;
}

void KvHBCIDialogBase::settleOrderVerdict(KvHBCIOrderVerdict verdict) {
  if (orderVerdict_ == KvHBCIOrderVerdict::Executed || orderVerdict_ == KvHBCIOrderVerdict::Refused)
    return;
  const bool wasInDoubt = orderVerdict_ == KvHBCIOrderVerdict::InDoubt;
  orderVerdict_ = verdict;
  if (verdict == KvHBCIOrderVerdict::Executed) runningJobWasSuccessful_ = true;
  if (wasInDoubt && verdict != KvHBCIOrderVerdict::InDoubt && delegate_)
    delegate_->dialogOrderOutcomeKnown();
}

void KvHBCIDialogBase::sendDelegateDialogErrorWithTypeDescriptionReason(const QString& type,
                                                                        const QString& description,
                                                                        const QString& reason) {
  sendDelegateDialogErrorWithError(typedError(type, description, reason));
}

void KvHBCIDialogBase::sendTargetUnknownError() {
  sendDelegateDialogErrorWithTypeDescriptionReason(QStringLiteral("MessageCreationError"),
                                                   QStringLiteral("Could not create HBCI message."),
                                                   kUnknown);
}

void KvHBCIDialogBase::reportSendFailure(const KvHBCIErrorPtr& error) {
  if (finalReportSent_) return;
  if (error)
    sendDelegateDialogErrorWithError(error);
  else
    sendTargetUnknownError();
}

void KvHBCIDialogBase::handleParserError(const KvHBCIErrorPtr& error, const QByteArray& message) {
  const QString text = latin1(resultDict_.value(QStringLiteral("originalData")).toByteArray());
  if (text.contains(QLatin1String("<html>"), Qt::CaseInsensitive)) {
    sendDelegateDialogErrorWithError(
        typedError(QStringLiteral("UnknownAnswer"),
                   QStringLiteral("Error: This could not be interpreted:"), text));
    return;
  }
  // The parser's reason names segments and its exception: that is for the log; the user reads
  // whether the server sent a bank message at all.
  if (error)
    addLog(QStringLiteral("The answer could not be read: %1 (%2)")
               .arg(error->title(), error->error_description()));
  auto shown = KvHBCIError::errorWithTitleDescription(
      localizedText("_BANK_ANSWER_UNREADABLE"),
      localizedText(message.startsWith("HNHBK:") ? "_BANK_MESSAGE_UNREADABLE"
                                                 : "_ANSWER_IS_NO_BANK_MESSAGE"));
  shown->setDomain(error ? error->domain() : QStringLiteral("ParseError"));
  sendDelegateDialogErrorWithError(shown);
}

void KvHBCIDialogBase::tanCanceled() {
  if (!finalReportSent_ && dialogEndOwed()) {
    heldCancel_ = true;
    endDialogBeforeReport();
    return;
  }
  cancelDialog();
}

bool KvHBCIDialogBase::dialogEndOwed() const {
  // A chip card that must verify its PIN again (after the bank refused it) would ask the user for
  // the PIN only to sign the end.
  if (settings_ && settings_->hbciCard() && settings_->hbciCard()->cardRequiresVerification() &&
      settings_->securityProfile()->hbciMedium() == KvHBCISecurityProfile::kMediumChipcard)
    return false;
  return !faultEndTried_ && !transportFailed_ && !authenticationRefused_ && settings_ &&
         messageCreator_ && settings_->server_url && !dialogIsFinished() && dialogID_ &&
         !dialogID_->isEmpty() && *dialogID_ != QLatin1String("0") && lastAction_ != kDialogClose &&
         lastAction_ != kDialogCloseAnonymous && !httpRequestRunning();
}

void KvHBCIDialogBase::endDialogBeforeReport() {
  faultEndTried_ = true;
  endingAfterFault_ = true;
  addLog(QStringLiteral("Ending the dialog with the bank before the report."));
  const bool anonymous = lastAction_ == kDialogInitAnonymous;
  const bool sent = anonymous ? sendAnonymousDialogCloseWithMessageNumber() : sendDialogClose();
  // A failure that reported itself has handed on the held reports already.
  if (!sent && endingAfterFault_) finishAfterDialogEnd();
}

void KvHBCIDialogBase::finishAfterDialogEnd() {
  endingAfterFault_ = false;
  const std::optional<KvHBCIErrorPtr> error = std::exchange(heldError_, std::nullopt);
  const bool cancel = std::exchange(heldCancel_, false);
  if (error) sendDelegateDialogErrorWithError(*error);
  if (cancel) cancelDialog();
}

void KvHBCIDialogBase::cancelDialog() {
  if (endingAfterFault_) {
    heldCancel_ = true;
    return;
  }
  // An order the bank carried out is done, whoever ends the dialog after it; nothing follows the
  // report of it.
  if (orderVerdict_ == KvHBCIOrderVerdict::Executed) {
    KvHBCIDialogNetworkBase::cancelDialog();
    transportFailed_ = true;
    if (cardTimer_) cardTimer_->stop();
    reportOrderCarriedOut(KvHBCIError::errorWithTitleDescription(
        QStringLiteral("Dialog cancelled"),
        QStringLiteral("The dialog was ended after the bank carried out the order.")));
    return;
  }
  // An order whose answer is owed is not "cancelled": the bank may have carried it out.
  if (orderVerdict_ == KvHBCIOrderVerdict::InDoubt && !finalReportSent_ && delegate_) {
    KvHBCIDialogNetworkBase::cancelDialog();
    transportFailed_ = true;
    sendDelegateDialogErrorWithError(KvHBCIError::errorWithTitleDescription(
        QStringLiteral("Dialog cancelled"),
        QStringLiteral("The dialog was ended while the bank's answer was awaited.")));
    return;
  }
  KvHBCIDialogNetworkBase::cancelDialog();
  if (cardTimer_) cardTimer_->stop();
  if (!delegate_) return;
  delegate_->dialogProgressUpdateLog(1.0f, createLogStringFromCommunicationMessagesArray());
  delegate_->dialogCanceled_log(createLogStringFromCommunicationMessagesArray());
}
