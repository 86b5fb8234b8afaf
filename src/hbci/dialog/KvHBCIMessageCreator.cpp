/*
 * Builds the messages of a FinTS dialog for one account. A create method starts the envelope with
 * `configNewMessageWithMessageNumberDialogIDTAN`, adds its segments and ends in the security step,
 * which gives the message to the delegate at once or, with a DDV card, after a chain of card
 * callbacks: PIN, sequence counter, MAC and keys, encryption. The message in progress and its
 * signature segments are members, so a creator works on one message at a time, and a new one
 * replaces that still being signed. HKTAN messages are returned to the caller instead, and the
 * anonymous ones are put together apart as plain bytes.
 */
#include "KvHBCIMessageCreator.h"

#include "KvHBCIMessageCreatorProtocol.h"
#include "KvHBCITanChallengeClassHelper.h"
#include "Localization.h"

#include "../chipcard/KvHBCICardDDV.h"
#include "../chipcard/KvHBCICardRSA.h"
#include "../crypto/BRCrypto.h"
#include "../parser/KvHBCIBPDObject.h"
#include "../parser/KvHBCICacheDataController.h"
#include "../parser/KvHBCITanMedium.h"
#include "../parser/KvHBCIUPDObject.h"
#include "../syntax/DEG_BenutzerdefinierteSignatur.h"
#include "../syntax/DEG_KTI_KontoverbindungInternational.h"
#include "../syntax/DEG_KTV_Kontoverbindung.h"
#include "../syntax/DEG_Kreditinstitutskennung.h"
#include "../syntax/DEG_ParameterChallengeKlasse.h"
#include "../syntax/HKDAB_DauerauftragsbestandAnfordern.h"
#include "../syntax/HKDAE_DauerauftragEinrichten.h"
#include "../syntax/HKDAL_DauerauftragLoeschen.h"
#include "../syntax/HKDAN_DauerauftragAendern.h"
#include "../syntax/HKEND_Dialogende.h"
#include "../syntax/HKIDN_Identifikation.h"
#include "../syntax/HKTUA_TerminierteUeberweisungAendern.h"
#include "../syntax/HKTUB_BestandTerminierterUeberweisungenAnfordern.h"
#include "../syntax/HKTUE_TerminierteUeberweisungEinreichen.h"
#include "../syntax/HKTUL_TerminierteUeberweisungLoeschen.h"
#include "../syntax/HKUEB_Einzelueberweisung.h"
#include "../syntax/HKUMB_Umbuchung.h"
#include "../syntax/HKVVB_Verarbeitungsvorbereitung.h"
#include "../syntax/HNHBK_Nachrichtenkopf.h"
#include "../syntax/HNHBS_Nachrichtenabschluss.h"
#include "../syntax/HNSHA_Signaturabschluss.h"
#include "../syntax/HNSHK_Signaturkopf.h"
#include "../syntax/HNVSD_VerschluesselteDaten.h"
#include "../syntax/HNVSK_Verschluesselungskopf.h"
#include "../syntax/KvHBCIException.h"
#include "../syntax/KvHBCIJobHKPAE_ChangePIN.h"
#include "../syntax/KvHBCIJobHKPSP.h"
#include "../syntax/KvHBCIKeyObject.h"
#include "../syntax/KvHBCIKeys.h"
#include "../syntax/KvHBCIMessage.h"
#include "../syntax/KvHBCIOnlineAccountSettings.h"
#include "../syntax/KvHBCIParameterObject.h"
#include "../syntax/KvHBCISecurityProfile.h"
#include "../syntax/KvHBCISegmentDKKKS.h"
#include "../syntax/KvHBCISegmentDKKKU.h"
#include "../syntax/KvHBCISegmentHKCCS.h"
#include "../syntax/KvHBCISegmentHKCDB.h"
#include "../syntax/KvHBCISegmentHKCDE.h"
#include "../syntax/KvHBCISegmentHKCDL.h"
#include "../syntax/KvHBCISegmentHKCDN.h"
#include "../syntax/KvHBCISegmentHKCSE.h"
#include "../syntax/KvHBCISegmentHKCUM.h"
#include "../syntax/KvHBCISegmentHKKAZ.h"
#include "../syntax/KvHBCISegmentHKPAE.h"
#include "../syntax/KvHBCISegmentHKPSP.h"
#include "../syntax/KvHBCISegmentHKSAL.h"
#include "../syntax/KvHBCISegmentHKSPA.h"
#include "../syntax/KvHBCISegmentHKSYN.h"
#include "../syntax/KvHBCISegmentHKTAB.h"
#include "../syntax/KvHBCISegmentHKTAN.h"
#include "../syntax/KvHBCISegment_HKCSA.h"
#include "../syntax/KvHBCISegment_HKCSB.h"
#include "../syntax/KvHBCISegment_HKCSL.h"
#include "../syntax/KvHBCIUPDAccountObject.h"
#include "../syntax/KvHBCI_DKKKS_JobValues.h"
#include "../syntax/KvHBCI_DKKKU_JobValues.h"
#include "../syntax/KvHBCI_HKCCS_JobValues.h"
#include "../syntax/KvHBCI_HKCDB_JobValues.h"
#include "../syntax/KvHBCI_HKCDE_JobValues.h"
#include "../syntax/KvHBCI_HKCDL_JobValues.h"
#include "../syntax/KvHBCI_HKCDN_JobValues.h"
#include "../syntax/KvHBCI_HKCSA_JobValues.h"
#include "../syntax/KvHBCI_HKCSB_JobValues.h"
#include "../syntax/KvHBCI_HKCSE_JobValues.h"
#include "../syntax/KvHBCI_HKCSL_JobValues.h"
#include "../syntax/KvHBCI_HKCUM_JobValues.h"
#include "../syntax/KvHBCI_HKDAB_JobValues.h"
#include "../syntax/KvHBCI_HKDAE_JobValues.h"
#include "../syntax/KvHBCI_HKDAL_JobValues.h"
#include "../syntax/KvHBCI_HKDAN_JobValues.h"
#include "../syntax/KvHBCI_HKKAZ_JobValues.h"
#include "../syntax/KvHBCI_HKSAL_JobValues.h"
#include "../syntax/KvHBCI_HKSPA_JobValues.h"
#include "../syntax/KvHBCI_HKTAB_JobValues.h"
#include "../syntax/KvHBCI_HKTUA_JobValues.h"
#include "../syntax/KvHBCI_HKTUB_JobValues.h"
#include "../syntax/KvHBCI_HKTUE_JobValues.h"
#include "../syntax/KvHBCI_HKTUL_JobValues.h"
#include "../syntax/KvHBCI_HKUEB_JobValues.h"
#include "../syntax/KvHBCI_HKUMB_JobValues.h"
#include "../syntax/SepaPainMessage.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include <typeinfo>

namespace {

// The creator always names German banks.
constexpr qint64 kGermany = 280;
// The same country as text, for look-ups of user parameter data that take a string.
const QString kGermanyText = QStringLiteral("280");

std::shared_ptr<KvHBCICacheDataController> cache() {
  return KvHBCICacheDataController::defaultHBCICacheController();
}

// Gives the first cached key of the wanted kind: "V" is asked for where the message is encrypted,
// "S" where it is signed. Null without a bank ID, a context key or a match, and the callers pass
// that null on.
std::shared_ptr<KvHBCIKeyObject> bankKey(const KvHBCIOnlineAccountSettings& settings,
                                         const QString& kind) {
  if (!settings.bank_id || !settings.context_key) return nullptr;
  for (const auto& key : cache()->publicKeysForCountryCodeAndBankCodeContextKey(
           kGermany, *settings.bank_id, *settings.context_key)) {
    if (key->key_kind() == kind) return key;
  }
  return nullptr;
}

bool filled(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// Title and description are keys of the library's table or plain English sentences; a sentence
// without an entry stays as it is.
KvHBCIErrorPtr creatorError(const QString& title, const QString& description) {
  const auto text = [](const QString& keyOrText) {
    return kvp::Localization::localizedString(keyOrText, QStringLiteral("KvHBCI"), keyOrText);
  };
  return KvHBCIError::errorWithTitleDescription(text(title), text(description));
}

// Builds a segment that needs the account; without one the result is null, which the job path
// turns into an error. The cast is unchecked, so `Values` has to be the class that belongs to the
// job's kind: a wrong pair compiles but reads the wrong object.
template <typename Segment, typename Values>
std::shared_ptr<KvHBCISegment> withAccount(quint32 version, const KvHBCIJobValues& values,
                                           const KvHBCIUPDAccountObject* account) {
  if (!account) return nullptr;
  return std::make_shared<Segment>(version, static_cast<const Values&>(values), *account);
}

// Like `withAccount`, with the point at which the bank is to continue a list it delivered only in
// part; it is absent in the first request.
template <typename Segment, typename Values>
std::shared_ptr<KvHBCISegment> withAccountAndPoint(quint32 version, const KvHBCIJobValues& values,
                                                   const KvHBCIUPDAccountObject* account,
                                                   const std::optional<QString>& point) {
  if (!account) return nullptr;
  return std::make_shared<Segment>(version, static_cast<const Values&>(values), *account, point);
}

// For segments that carry a SEPA document. `formats` is the bank's list of supported formats and
// stays absent when the bank parameter data names none.
template <typename Segment, typename Values>
std::shared_ptr<KvHBCISegment> sepa(quint32 version, const KvHBCIJobValues& values,
                                    const KvHBCIUPDAccountObject* account,
                                    const std::optional<QStringList>& formats) {
  if (!account) return nullptr;
  return Segment::create(version, static_cast<const Values&>(values), *account, formats);
}

// The SEPA variant for lists that may come in several parts, so it takes both the formats and the
// continuation point.
template <typename Segment, typename Values>
std::shared_ptr<KvHBCISegment> sepaWithPoint(quint32 version, const KvHBCIJobValues& values,
                                             const KvHBCIUPDAccountObject* account,
                                             const std::optional<QStringList>& formats,
                                             const std::optional<QString>& point) {
  if (!account) return nullptr;
  return Segment::create(version, static_cast<const Values&>(values), *account, formats, point);
}

}  // namespace

// --- creation ---

std::unique_ptr<KvHBCIMessageCreator> KvHBCIMessageCreator::initWithOnlineAccountSettings(
    const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings) {
  // The null test has to be here, as the constructor already dereferences the settings in its
  // initialiser list.
  if (!settings) return nullptr;
  return std::make_unique<KvHBCIMessageCreator>(settings);
}

// Settles account, TAN method, bank parameters and card once, from the cache and the settings.
// `settings` must not be null.
KvHBCIMessageCreator::KvHBCIMessageCreator(
    const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings)
    : oaSettings_(settings), securityProfile_(settings->securityProfile()) {
  const auto upd = cache()->UPDForCountryCodeAndBankCodeAndUserIDContextKey(
      kGermanyText, settings->bank_id, settings->user_id, settings->context_key);
  if (upd) {
    // Without a matching account `updAccount_` stays null. The creator is still usable for dialog
    // messages, but jobs whose segment needs the account then fail.
    for (const auto& account : upd->account_definitions()) {
      if (account && account->accountID == settings->account_id) {
        updAccount_ = account;
        break;
      }
    }
  }
  // A method of two characters or fewer counts as not chosen: "" or "1" is replaced by the user's
  // favourite, or by "999" if there is none, while "912" is kept.
  if (!securityProfile_->hasDefaultTANmethod() ||
      securityProfile_->defaultTANmethod().size() <= 2) {
    const auto favorite = upd ? upd->favoriteTanMethod() : std::nullopt;
    securityProfile_->setDefaultTANmethod(favorite.value_or(QStringLiteral("999")));
  } else if (upd && upd->allowed_tan_codes().contains(securityProfile_->defaultTANmethod())) {
    // A chosen method becomes the favourite only when the bank allows it to this user, so later
    // creators fall back on one that works.
    upd->setFavoriteTanMethod(securityProfile_->defaultTANmethod());
  }
  bpd_ = cache()->BPDForCountryCodeAndBankCodeContextKey(settings->country, settings->bank_id,
                                                         settings->context_key);
  // Fetched once; a card put into the settings later is not noticed by this creator.
  hbciCard_ = settings->hbciCard();
}

// The delegate is cleared only while it still points here, since another creator using the same
// card may have put itself there in the meantime.
KvHBCIMessageCreator::~KvHBCIMessageCreator() {
  // The card must not answer into a creator that is gone.
  if (auto* ddv = dynamic_cast<KvHBCICardDDV*>(hbciCard_.get()); ddv && ddv->ddvDelegate() == this)
    ddv->setDdvDelegate(nullptr);
}

KvHBCIErrorPtr KvHBCIMessageCreator::createErrorForException(const KvHBCIException& exception) {
  return KvHBCIError::errorWithException(exception.name(), exception.reason());
}

// Gives 0 without bank parameter data, and the job path treats 0 as "not supported by the bank".
quint64 KvHBCIMessageCreator::getHighestVersionForJob(const QString& jobCode) const {
  return bpd_ ? bpd_->getHighestVersionForJob(jobCode) : 0;
}

// --- envelope ---

void KvHBCIMessageCreator::configNewMessageWithMessageNumberDialogIDTAN(
    qint64 number, const QString& dialogID, const std::optional<kvp::SecureBuffer>& tan) {
  // The old message goes first, so nothing of it is left if building the new one throws. The card
  // callbacks test these members and ignore an answer that finds them empty.
  hbciMessage_.reset();
  head_.reset();
  const KvHBCIOnlineAccountSettings& s = *oaSettings_;
  const auto upd = cache()->UPDForCountryCodeAndBankCodeAndUserIDContextKey(
      s.country, s.bank_id, s.user_id, s.context_key);
  // "0" stands for a system ID the bank has not given yet; the dialog's first message then asks
  // for one with HKSYN.
  const QString systemID = upd && upd->systemID() ? *upd->systemID() : QStringLiteral("0");
  if (!securityProfile_->hasDefaultTANmethod() && upd)
    securityProfile_->setDefaultTANmethod(upd->favoriteTanMethod());
  // Taken over anew for each message, so a change in the settings counts from the next message on.
  securityProfile_->setTanProcessType(s.tanProcessType());

  const KvHBCISecurityProfile& profile = *securityProfile_;
  const bool pinTan = profile.method() == KvHBCISecurityProfile::kMethodPinTan;
  const bool chip = profile.hbciMedium() == KvHBCISecurityProfile::kMediumChipcard;
  // PIN/TAN passes no encryption key to the message. The signature key below is looked up in every
  // case and may be null.
  const auto cryptKey = pinTan ? nullptr : bankKey(s, QStringLiteral("V"));
  const auto signKey = bankKey(s, QStringLiteral("S"));
  // The card's identification goes into the message and the signature head only with a chip card;
  // otherwise it stays absent.
  const std::optional<QByteArray> cid =
      chip && hbciCard_ ? std::optional<QByteArray>(hbciCard_->CID()) : std::nullopt;
  // If the settings name no bank, the one of the matched account is used.
  QString bank = s.bank_id.value_or(QString());
  if (bank.isEmpty() && updAccount_) bank = updAccount_->bank_id.value_or(QString());
  const auto kik = std::make_shared<DEG_Kreditinstitutskennung>(kGermany, bank);
  const QString user = s.user_id.value_or(QString());
  // Made once and given to both signature head and tail, which must carry the same reference to
  // belong together; two calls could fall into different seconds.
  const QString reference =
      QLocale(QStringLiteral("de_DE"))
          .toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMddHHmmss"));

  hbciMessage_ = std::make_shared<KvHBCIMessage>(qint64(s.hbci_version), profile, cryptKey.get(),
                                                 cid, number, dialogID, systemID, kik, user);
  // DDV identifies the signer by the card, so the signature head gets no system ID there.
  const std::optional<QString> party = profile.method() == KvHBCISecurityProfile::kMethodDDV
                                           ? std::nullopt
                                           : std::optional<QString>(systemID);
  std::shared_ptr<HNSHA_Signaturabschluss> tail;
  if (pinTan) {
    // With PIN/TAN the tail itself carries the PIN and, if given, the TAN; no signature is
    // computed.
    tail = std::make_shared<HNSHA_Signaturabschluss>(
        qint64(s.hbci_version), reference, std::nullopt,
        std::make_shared<DEG_BenutzerdefinierteSignatur>(s.pin, tan));
  } else if (chip) {
    // Left without a signature for now: `ddvCardDidCreateEncryptedKeyAndMAC` puts the card's MAC
    // in.
    tail = std::make_shared<HNSHA_Signaturabschluss>(qint64(s.hbci_version), reference,
                                                     std::nullopt, nullptr);
  }
  // With neither PIN/TAN nor a chip card the message gets no signature segments and `head_` stays
  // null.
  if (!tail) return;
  head_ = std::make_shared<HNSHK_Signaturkopf>(qint64(s.hbci_version), profile, signKey.get(), cid,
                                               reference, party, kik, user);
  tail_ = tail;
  // The members keep pointing to the objects given to the message, so the counter and the MAC that
  // the card delivers later reach the message through them.
  hbciMessage_->addSignatureHeadTail(head_, tail_);
}

// --- messages ---

void KvHBCIMessageCreator::createDialogInitMessage(KvHBCIErrorPtr* error) {
  try {
    const KvHBCIOnlineAccountSettings& s = *oaSettings_;
    const auto upd = cache()->UPDForCountryCodeAndBankCodeAndUserIDContextKey(
        s.country, s.bank_id, s.user_id, s.context_key);
    // Version 0 tells the bank that no parameter data is held, so it sends its current set; a
    // known version lets it leave unchanged data out. The same goes for the user data below.
    const qint64 bpdVersion = bpd_ ? bpd_->bpdVersion().value_or(0) : 0;
    const qint64 updVersion = upd ? upd->upd_version().value_or(0) : 0;
    const std::optional<QString> systemID = upd ? upd->systemID() : std::nullopt;
    // The first message of a dialog has number 1 and dialog ID "0"; the bank assigns the real ID
    // in its answer.
    configNewMessageWithMessageNumberDialogIDTAN(1, QStringLiteral("0"), std::nullopt);
    // Many accounts have no customer ID of their own; the user ID then takes its place, as for an
    // empty one.
    const QString customer = filled(s.customer_id) ? *s.customer_id : s.user_id.value_or(QString());
    QString bank = s.bank_id.value_or(QString());
    if (bank.isEmpty() && updAccount_) bank = updAccount_->bank_id.value_or(QString());
    const qint64 version = qint64(s.hbci_version);
    hbciMessage_->addSegment(std::make_shared<HKIDN_Identifikation>(
        version, *securityProfile_, std::make_shared<DEG_Kreditinstitutskennung>(kGermany, bank),
        customer, systemID.value_or(QStringLiteral("0"))));
    hbciMessage_->addSegment(
        std::make_shared<HKVVB_Verarbeitungsvorbereitung>(version, bpdVersion, updVersion, 0));
    // Asks the bank for a system ID while none is known. DDV works without one, so it does not
    // ask.
    if (securityProfile_->method() != KvHBCISecurityProfile::kMethodDDV &&
        (!systemID || *systemID == QLatin1String("0")))
      hbciMessage_->addSegment(std::make_shared<KvHBCISegmentHKSYN>(version));
    // Still inside the try: with PIN/TAN the delegate is called from here, and an exception it
    // lets through is reported as a creation error too.
    startSecurityOperationsWithSecurityLevel(1);
  } catch (const KvHBCIException& e) {
    KvHBCIError::report(error, createErrorForException(e));
  } catch (const std::exception& e) {
    // Other exceptions are wrapped under one name, so the caller gets the same kind of error
    // object for all of them.
    KvHBCIError::report(error, createErrorForException(
                                   KvHBCIException(QStringLiteral("CouldNotCreateMessageException"),
                                                   QString::fromLocal8Bit(e.what()))));
  }
}

void KvHBCIMessageCreator::createDialogEndMessageWithMessageNumberDialogID(qint64 number,
                                                                           const QString& dialogID,
                                                                           KvHBCIErrorPtr* error) {
  try {
    configNewMessageWithMessageNumberDialogIDTAN(number, dialogID, std::nullopt);
    // The dialog ID stands both in the message head and in this segment, and the two have to
    // agree.
    hbciMessage_->addSegment(std::make_shared<HKEND_Dialogende>(dialogID));
  } catch (const KvHBCIException& e) {
    KvHBCIError::report(error, createErrorForException(e));
    return;  // a half-made dialog end is never delivered
  }
  // Outside the try, so an exception from the security step goes on to the caller instead of into
  // `error`.
  startSecurityOperationsWithSecurityLevel(1);
}

void KvHBCIMessageCreator::createMessageFromJobValuesMessageNumberDialogIDAufsetzpunkt(
    const std::shared_ptr<KvHBCIJobValues>& jobValues, qint64 number, const QString& dialogID,
    const std::optional<QString>& aufsetzpunkt, KvHBCIErrorPtr* error) {
  try {
    // Thrown inside the try, so a missing job ends in `error` like any other failure.
    if (!jobValues)
      throw KvHBCIException(QStringLiteral("CouldNotCreateMessageException"),
                            QStringLiteral("No job values."));
    configNewMessageWithMessageNumberDialogIDTAN(number, dialogID, std::nullopt);
    const QString code = jobValues->jobCode();
    quint64 version = getHighestVersionForJob(code);
    // A forced version wins over the bank's, even where the bank names none: 0 from the bank and a
    // forced 5 go on with 5.
    if (jobValues->forceSegmentVersion) version = *jobValues->forceSegmentVersion;
    if (version == 0) {
      // The job may be missing only because the stored parameters are old. With version 0 the next
      // dialog initialisation asks the bank for a fresh set.
      if (bpd_) bpd_->setBpdVersion(0);
      throw KvHBCIException(
          QStringLiteral("UnsupportedSegmentVersionException"),
          QStringLiteral("No supported segment version for %1 (%2) was found.")
              .arg(code, jobValues->jobName().value_or(QStringLiteral("(null)"))));
    }
    if (updAccount_) {
      // Only gaps are filled; what the bank reported stays. The values are written into the
      // account object itself, so they are still there for the creator's later jobs.
      if (!filled(updAccount_->bic)) updAccount_->bic = jobValues->fallbackBIC;
      if (!filled(updAccount_->iban)) updAccount_->iban = jobValues->fallbackIBAN;
    }
    const auto segment =
        createSegmentForJobValuesVersionAufsetzpunkt(jobValues, quint32(version), aufsetzpunkt);
    // An empty job message must not go out as if the job were in it.
    if (!segment)
      throw KvHBCIException(QStringLiteral("CouldNotCreateMessageException"),
                            QStringLiteral("Could not create the %1 segment.").arg(code));
    // An invalid SEPA document ends here: the schema's finding goes in as a sub-error and nothing
    // is delivered. The check needs `error` to report to and runs only when that is given.
    if (segment->sepaPainMessage() && error) {
      KvHBCIErrorPtr validation;
      if (!segment->sepaPainMessage()->validateAgainstSchemaAndReturnError(&validation)) {
        auto e = creatorError(QStringLiteral("_JOB_MESSAGE_CREATION_ERROR"),
                              QStringLiteral("_SEPA_DOCUMENT_VALIDATION_FAILED"));
        e->addSubError(validation);
        KvHBCIError::report(error, e);
        return;
      }
    }
    hbciMessage_->addSegment(segment);
    // In TAN process type 3 the order and its HKTAN travel in one message. In type 2 the HKTAN
    // goes out alone through the method below, with a hash of the order.
    if (securityProfile_->method() == KvHBCISecurityProfile::kMethodPinTan && bpd_ &&
        bpd_->jobRequiresTAN(code) && oaSettings_->tanProcessType() == 3) {
      // Without segment and order reference this gives the HKTAN that accompanies an order
      // (process 4).
      const auto hktan = createHKTANforSegmentOrderReference(nullptr, std::nullopt);
      if (!hktan)
        throw KvHBCIException(QStringLiteral("CouldNotCreateMessageException"),
                              QStringLiteral("Could not create HKTAN segment."));
      hbciMessage_->addSegment(hktan);
    }
    // A job without parameters, or whose parameters name no security class, counts as class 1.
    const qint64 level =
        jobValues->jobParameters ? jobValues->jobParameters->sicherheitsklasse().value_or(1) : 1;
    startSecurityOperationsWithSecurityLevel(level);
  } catch (const KvHBCIException& e) {
    KvHBCIError::report(error, createErrorForException(e));
  } catch (const std::exception& e) {
    KvHBCIError::report(error, createErrorForException(
                                   KvHBCIException(QStringLiteral("CouldNotCreateMessageException"),
                                                   QString::fromLocal8Bit(e.what()))));
  }
}

// Builds a message that holds only an HKTAN and returns it instead of handing it to the delegate,
// so no card step runs. Type 2 needs `segment`, the order to be announced; type 3 uses
// `orderReference`, which names an order the bank already has. Null after a failure, with the
// reason in `error`.
std::shared_ptr<KvHBCIMessage>
KvHBCIMessageCreator::HKTAN_2SchrittTANEinreichungMessageNumberDialogIDSegmentTAN(
    qint64 number, const QString& dialogID, const std::shared_ptr<KvHBCISegment>& segment,
    const std::optional<kvp::SecureBuffer>& tan, const std::optional<QString>& orderReference,
    KvHBCIErrorPtr* error) {
  try {
    // The TAN does not go into the HKTAN: it is placed in the signature tail, next to the PIN.
    configNewMessageWithMessageNumberDialogIDTAN(number, dialogID, tan);
    const auto hktan = createHKTANforSegmentOrderReference(segment, orderReference);
    // No HKTAN comes back for a process type other than 2 or 3, or when type 2 has no order to
    // hash.
    if (!hbciMessage_ || !hktan)
      throw KvHBCIException(QStringLiteral("CouldNotCreateMessageException"),
                            QStringLiteral("An error occured while creating the HBCI-Message."));
    hbciMessage_->addSegment(hktan);
    // The creator's next message is a new object, so the one returned here is not overwritten by
    // it.
    return hbciMessage_;
  } catch (const KvHBCIException& e) {
    KvHBCIError::report(error, createErrorForException(e));
  }
  return nullptr;
}

// --- anonymous dialog ---

namespace {

// Serves as the customer ID sent to the bank and as the user ID under which the anonymous user
// data is looked up.
const QString kAnonymousCustomer = QStringLiteral("9999999999");

// Head, segments numbered from 2 and trailer, the head's length filled in.
std::optional<QByteArray> plainMessage(qint64 version, qint64 number, const QString& dialogID,
                                       const QList<std::shared_ptr<KvHBCISegment>>& segments) {
  HNHBK_Nachrichtenkopf head(version, number, dialogID);
  QByteArray out = head.data();
  // Remembered because the head is patched in place at the end, when its size can no longer be
  // read from `out`.
  const qsizetype headSize = out.size();
  // The head is segment 1. Two segments get 2 and 3, and the trailer then takes 4.
  quint32 segmentNumber = 2;
  for (const auto& segment : segments) {
    segment->setSegmentNumber(segmentNumber++);
    // One text that cannot be encoded gives up the whole message, so the bank never gets altered
    // text.
    if (segment->hasUnencodableText()) return std::nullopt;
    out += segment->data();
  }
  HNHBS_Nachrichtenabschluss tail(version, number);
  // The loop has already moved on to the next free number, so the trailer follows without a gap.
  tail.setSegmentNumber(segmentNumber);
  out += tail.data();
  // The length covers the trailer too and is known only now. The field has a fixed width in the
  // head, so writing it does not move the bytes behind it.
  head.setMessageLength(out.size());
  if (!head.overwriteLength(out, headSize)) return std::nullopt;
  return out;
}

}  // namespace

// Returns the bytes directly: without a signature there is neither a card step nor a call of the
// delegate, and the message in progress stays untouched. An HBCI exception gives no result,
// without a reason.
std::optional<QByteArray> KvHBCIMessageCreator::anonymousDialogInitMessage() const {
  try {
    const KvHBCIOnlineAccountSettings& s = *oaSettings_;
    const qint64 version = qint64(s.hbci_version);
    // Looked up under the anonymous customer, so the version sent is not that of the account's
    // real user.
    const auto upd = cache()->UPDForCountryCodeAndBankCodeAndUserIDContextKey(
        s.country, s.bank_id, kAnonymousCustomer, s.context_key);
    const qint64 bpdVersion = bpd_ ? bpd_->bpdVersion().value_or(0) : 0;
    const qint64 updVersion = upd ? upd->upd_version().value_or(0) : 0;
    // The anonymous customer has no signature: system status 0 as for the chip card.
    const KvHBCISecurityProfile anonymous(KvHBCISecurityProfile::kMethodDDV,
                                          KvHBCISecurityProfile::kMediumNone, 1);
    return plainMessage(
        version, 1, QStringLiteral("0"),
        {std::make_shared<HKIDN_Identifikation>(
             version, anonymous,
             std::make_shared<DEG_Kreditinstitutskennung>(kGermany, s.bank_id.value_or(QString())),
             kAnonymousCustomer, QStringLiteral("0")),
         std::make_shared<HKVVB_Verarbeitungsvorbereitung>(version, bpdVersion, updVersion, 0)});
  } catch (const KvHBCIException&) {
    return std::nullopt;
  }
}

std::optional<QByteArray> KvHBCIMessageCreator::dialogInitMessageForAnonymousUser() const {
  // FinTS 2.2 banks without anonymous access get the same plain initialisation.
  if (securityProfile_->method() != KvHBCISecurityProfile::kMethodPinTan) return std::nullopt;
  return anonymousDialogInitMessage();
}

// `dialogID` has to be the one the bank assigned to the anonymous dialog, and `number` goes into
// both head and trailer.
std::optional<QByteArray> KvHBCIMessageCreator::anonymousDialogEndMessageWithMessageNumberDialogID(
    qint64 number, const QString& dialogID) const {
  try {
    return plainMessage(qint64(oaSettings_->hbci_version), number, dialogID,
                        {std::make_shared<HKEND_Dialogende>(dialogID)});
  } catch (const KvHBCIException&) {
    return std::nullopt;
  }
}

// --- segments ---

std::shared_ptr<KvHBCISegment> KvHBCIMessageCreator::createSegmentForJobValuesVersionAufsetzpunkt(
    const std::shared_ptr<KvHBCIJobValues>& jobValues, quint32 version,
    const std::optional<QString>& point) {
  if (!jobValues) return nullptr;
  std::optional<QStringList> formats;
  if (bpd_) {
    // The answer parameters of HKSPA tell which SEPA formats the bank takes and whether national
    // account details may be sent, which matters to segments of quite different jobs.
    const quint64 spa = bpd_->getHighestVersionForJob(QStringLiteral("HKSPA"));
    const auto parameters = bpd_->getParametersForJobForVersion(QStringLiteral("HKSPA"), spa);
    if (parameters) {
      const QVariant list =
          parameters->value(KV_HBCI_KEY(HISPAS_UnterstuetzteSEPADatenformateArray));
      // Stays absent rather than empty when the bank says nothing, so a segment can tell the two
      // apart.
      if (list.isValid()) formats = list.toStringList();
      const QVariant national =
          parameters->value(KV_HBCI_KEY(HISPAS_NationaleKontoverbindungErlaubt));
      // The setting is static and thus shared by all creators. It is set right before the segment
      // is built; without the parameter it keeps its former value.
      if (national.isValid())
        DEG_KTI_KontoverbindungInternational::setUseNationaleKontoverbindung(national.toBool());
    }
  }
  const KvHBCIJobValues& v = *jobValues;
  const KvHBCIUPDAccountObject* a = updAccount_.get();
  // Each case pairs a job kind with its segment class and its values class. The casts are
  // unchecked, so a new kind must name exactly the class whose `kind()` returns it.
  switch (v.kind()) {
    case KvHBCIJobKind::HKSAL:
      return withAccountAndPoint<KvHBCISegmentHKSAL, KvHBCI_HKSAL_JobValues>(version, v, a, point);
    case KvHBCIJobKind::HKKAZ:
      return withAccountAndPoint<KvHBCISegmentHKKAZ, KvHBCI_HKKAZ_JobValues>(version, v, a, point);
    case KvHBCIJobKind::HKUEB:
      return withAccount<HKUEB_Einzelueberweisung, KvHBCI_HKUEB_JobValues>(version, v, a);
    case KvHBCIJobKind::HKDAE:
      return withAccount<HKDAE_DauerauftragEinrichten, KvHBCI_HKDAE_JobValues>(version, v, a);
    case KvHBCIJobKind::HKDAN:
      return withAccount<HKDAN_DauerauftragAendern, KvHBCI_HKDAN_JobValues>(version, v, a);
    case KvHBCIJobKind::HKDAL:
      return withAccount<HKDAL_DauerauftragLoeschen, KvHBCI_HKDAL_JobValues>(version, v, a);
    case KvHBCIJobKind::HKDAB:
      return withAccountAndPoint<HKDAB_DauerauftragsbestandAnfordern, KvHBCI_HKDAB_JobValues>(
          version, v, a, point);
    case KvHBCIJobKind::HKTUE:
      return withAccount<HKTUE_TerminierteUeberweisungEinreichen, KvHBCI_HKTUE_JobValues>(version,
                                                                                          v, a);
    case KvHBCIJobKind::HKTUA:
      return withAccount<HKTUA_TerminierteUeberweisungAendern, KvHBCI_HKTUA_JobValues>(version, v,
                                                                                       a);
    case KvHBCIJobKind::HKTUL:
      return withAccount<HKTUL_TerminierteUeberweisungLoeschen, KvHBCI_HKTUL_JobValues>(version, v,
                                                                                        a);
    case KvHBCIJobKind::HKTUB:
      return withAccountAndPoint<HKTUB_BestandTerminierterUeberweisungenAnfordern,
                                 KvHBCI_HKTUB_JobValues>(version, v, a, point);
    case KvHBCIJobKind::HKUMB:
      // Takes the online account settings instead of the bank's account entry, so it also works
      // while `updAccount_` is null.
      return std::make_shared<HKUMB_Umbuchung>(
          version, static_cast<const KvHBCI_HKUMB_JobValues&>(v), *oaSettings_);
    case KvHBCIJobKind::HKCCS:
      return sepa<KvHBCISegmentHKCCS, KvHBCI_HKCCS_JobValues>(version, v, a, formats);
    case KvHBCIJobKind::HKCSE:
      return sepa<KvHBCISegmentHKCSE, KvHBCI_HKCSE_JobValues>(version, v, a, formats);
    case KvHBCIJobKind::HKCSB:
      return sepaWithPoint<KvHBCISegment_HKCSB, KvHBCI_HKCSB_JobValues>(version, v, a, formats,
                                                                        point);
    case KvHBCIJobKind::HKCSA:
      return sepa<KvHBCISegment_HKCSA, KvHBCI_HKCSA_JobValues>(version, v, a, formats);
    case KvHBCIJobKind::HKCSL:
      return sepa<KvHBCISegment_HKCSL, KvHBCI_HKCSL_JobValues>(version, v, a, formats);
    case KvHBCIJobKind::HKCDB:
      return sepaWithPoint<KvHBCISegmentHKCDB, KvHBCI_HKCDB_JobValues>(version, v, a, formats,
                                                                       point);
    case KvHBCIJobKind::HKCDL:
      return sepa<KvHBCISegmentHKCDL, KvHBCI_HKCDL_JobValues>(version, v, a, formats);
    case KvHBCIJobKind::HKCDE:
      return sepa<KvHBCISegmentHKCDE, KvHBCI_HKCDE_JobValues>(version, v, a, formats);
    case KvHBCIJobKind::HKCDN:
      return sepa<KvHBCISegmentHKCDN, KvHBCI_HKCDN_JobValues>(version, v, a, formats);
    case KvHBCIJobKind::HKCUM:
      return sepa<KvHBCISegmentHKCUM, KvHBCI_HKCUM_JobValues>(version, v, a, formats);
    case KvHBCIJobKind::HKSPA:
      // Passes no account on purpose of the query itself: it asks for account details and so must
      // work before any account is known.
      return std::make_shared<KvHBCISegmentHKSPA>(
          version, static_cast<const KvHBCI_HKSPA_JobValues&>(v), nullptr, point);
    case KvHBCIJobKind::ChangePIN: {
      // Without a new PIN there is no segment, and the job ends with an error instead of sending
      // an empty change.
      const auto& pin = static_cast<const KvHBCIJobHKPAE_ChangePIN&>(v).getNewPIN();
      return pin ? std::make_shared<KvHBCISegmentHKPAE>(*pin) : nullptr;
    }
    case KvHBCIJobKind::HKPSP:
      return std::make_shared<KvHBCISegmentHKPSP>();
    case KvHBCIJobKind::DKKKS:
      return withAccount<KvHBCISegmentDKKKS, KvHBCI_DKKKS_JobValues>(version, v, a);
    case KvHBCIJobKind::DKKKU:
      return withAccountAndPoint<KvHBCISegmentDKKKU, KvHBCI_DKKKU_JobValues>(version, v, a, point);
    case KvHBCIJobKind::HKTAB: {
      const auto& tab = static_cast<const KvHBCI_HKTAB_JobValues&>(v);
      // A missing medium kind is sent as empty text, while a missing medium class is passed on as
      // absent.
      return std::make_shared<KvHBCISegmentHKTAB>(version, tab.tanMediumArt.value_or(QString()),
                                                  tab.tanMediumKlasse);
    }
    default:
      // A kind without a case gives null, which the job path reports as a segment that could not
      // be created.
      return nullptr;
  }
}

// Builds the HKTAN for the process type in the settings. It first finds the parameters of the
// chosen TAN method, then the challenge class and the medium name if the bank wants them, and
// fills in only what the type uses. Null means that no HKTAN can be made, and both callers turn
// that into an exception.
std::shared_ptr<KvHBCISegmentHKTAN> KvHBCIMessageCreator::createHKTANforSegmentOrderReference(
    const std::shared_ptr<KvHBCISegment>& segment, const std::optional<QString>& orderReference) {
  const KvHBCIOnlineAccountSettings& s = *oaSettings_;
  // The version comes from the settings, not from the bank's highest one, and the parameters are
  // read for exactly this version.
  const quint64 version = s.hktan_segment_version();
  const auto parameters =
      bpd_ ? bpd_->getParametersForJobForVersion(QStringLiteral("HKTAN"), version) : std::nullopt;
  const QString method = securityProfile_->defaultTANmethod();
  // Stays empty when the bank lists no such method. The look-ups below then give 0 or false, so no
  // challenge class is added.
  QVariantMap entry;
  if (parameters) {
    for (const QVariant& item :
         parameters->value(KV_HBCI_KEY(TAN_VerfahrensParameter_Array)).toList()) {
      if (item.toMap().value(KV_HBCI_KEY(TAN_SicherheitsfunktionKodiert)).toString() == method) {
        entry = item.toMap();
        break;
      }
    }
  }
  std::optional<QString> challengeClass;
  std::shared_ptr<DEG_ParameterChallengeKlasse> classParameters;
  // The challenge class is derived from the order, so it is left out when no segment is given, as
  // in process type 3 along with an order.
  if (segment && entry.value(KV_HBCI_KEY(TAN_ChallengeKlasseErforderlich)).toInt() == 1) {
    const qint64 hhd =
        KvHBCITanChallengeClassHelper::detectHHDVersionFromTanVerfahrensParameterDict(entry);
    challengeClass = KvHBCITanChallengeClassHelper::challengeClassForJobCodeInHHDVersion(
        segment->identifier(), hhd);
    // The values are taken from the order's own segment; the flag says whether the bank wants the
    // amount among them.
    classParameters = KvHBCITanChallengeClassHelper::parameterForChallengeClass(
        challengeClass->toLongLong(), hhd, *segment,
        entry.value(KV_HBCI_KEY(TAN_ChallengeBetragErforderlich)).toBool());
  }
  std::optional<QString> mediumName;
  if (bpd_) {
    // The processes in which the bank insists on a medium name. If there are none, or no user data
    // is known, the name stays absent.
    const auto required = bpd_->tanMediumPflichtProzesseWithSegementVersion(qint64(version));
    const auto upd = cache()->UPDForCountryCodeAndBankCodeAndUserIDContextKey(
        s.country, s.bank_id, s.user_id, s.context_key);
    if (required && !required->isEmpty() && upd) {
      for (const QVariant& item :
           upd->tanMediumPflichtProzesseForUserWith(required).value_or(QVariantList())) {
        const QVariantMap procedure = item.toMap();
        // Compared as numbers here, but as text in the search above.
        if (procedure.value(KV_HBCI_KEY(TAN_SicherheitsfunktionKodiert)).toInt() != method.toInt())
          continue;
        const auto names = upd->namesForActiveTANMediaOfType(
            KvHBCIBPDObject::tanMediumClassOfTANVerfahrensParameter(procedure));
        if (!names) continue;
        // A single active medium is named without asking. With two or more the medium chosen in
        // the profile decides, and without a choice the name stays absent.
        if (names->size() == 1)
          mediumName = names->first();
        else if (names->size() > 1 && securityProfile_->tanMedium())
          mediumName = securityProfile_->tanMedium()->bezeichnung_des_tan_mediums();
      }
    }
  }
  const qint64 fints = qint64(s.hbci_version);
  switch (s.tanProcessType()) {
    case 3: {
      // The reference tells the two steps apart: without it the HKTAN goes along with the order
      // (process 4), with it the HKTAN submits the TAN for that order (process 2).
      const bool second = orderReference.has_value();
      return KvHBCISegmentHKTAN::create(
          fints, qint64(version), std::nullopt, second ? 2 : 4, nullptr, std::nullopt,
          orderReference, std::nullopt,
          second ? std::optional<QString>(QStringLiteral("N")) : std::nullopt, std::nullopt,
          nullptr, std::nullopt, nullptr, mediumName);
    }
    case 2: {
      // This type announces the order by its hash before the order itself is sent, so it cannot do
      // without the segment.
      if (!segment) return nullptr;
      std::optional<QByteArray> hash;
      const QString procedure =
          parameters ? parameters->value(KV_HBCI_KEY(TAN_AuftragsHashwertverfahren)).toString()
                     : QString();
      // The hash is over the order as the bank gets it: a new PIN written in, and wiped after.
      QByteArray order = segment->data();
      // If the secrets cannot be written in, the hash would not match the order the bank receives
      // later, so no HKTAN is made.
      if (!segment->revealSecrets(order)) return nullptr;
      const kvp::WipeOnExit wipeOrder(order);
      // The bank's parameter picks the hash: "1" gives RIPEMD-160 and "2" SHA-1, both 20 bytes
      // long. For another value, or without parameters, the HKTAN goes without a hash.
      if (procedure == QLatin1String("1"))
        hash = BRCrypto::RIPEMD160(order);
      else if (procedure == QLatin1String("2"))
        hash = BRCrypto::SHA1(order);
      // Process 1: the order's identifier and hash go in, but no order reference, as the bank has
      // not assigned one yet.
      return KvHBCISegmentHKTAN::create(fints, qint64(version), segment->identifier(), 1, nullptr,
                                        hash, std::nullopt, std::nullopt, QStringLiteral("N"),
                                        std::nullopt, nullptr, challengeClass, classParameters,
                                        mediumName);
    }
    default:
      return nullptr;
  }
}

// --- security ---

void KvHBCIMessageCreator::fail(const KvHBCIErrorPtr& error) {
  // Without a delegate the error is dropped, as there is no other way to report it from a card
  // callback.
  if (delegate_) delegate_->messageCreatorFailedWithError(this, error);
}

void KvHBCIMessageCreator::deliver() {
  // Passes the shared message itself, not a copy.
  if (delegate_) delegate_->messageCreatorDidCreateMessage(this, hbciMessage_);
}

// Decides by the medium how the message is finished. Without a medium or on an immediate failure
// the delegate hears of it before the create call returns; with a DDV card the outcome can come
// later.
void KvHBCIMessageCreator::startSecurityOperationsWithSecurityLevel(qint64 /*level*/) {
  switch (securityProfile_->hbciMedium()) {
    case KvHBCISecurityProfile::kMediumNone:
      // Nothing is left to do for a card here; with PIN/TAN the signature tail is already filled.
      deliver();
      return;
    case KvHBCISecurityProfile::kMediumChipcard:
      if (!hbciCard_) {
        // Unsigned and unencrypted, the message would carry the order in clear.
        fail(creatorError(QStringLiteral("_SMARTCARD_NO_MATCHING_CARD_FOUND"),
                          QStringLiteral("No chip card is known for this account.")));
      } else if (const KvHBCICard& card = *hbciCard_; typeid(card) == typeid(KvHBCICardRSA)) {
        // The test asks for exactly this class, whereas the DDV test below also accepts classes
        // derived from it.
        fail(creatorError(QStringLiteral("ErrorCreatingSignature"),
                          QStringLiteral("The RSA chip card offers no signature operations.")));
      } else if (dynamic_cast<KvHBCICardDDV*>(hbciCard_.get())) {
        // Only starts the chain: the message is not finished here, and each further step is taken
        // by a card callback.
        startDDVSecurity();
      } else {
        fail(creatorError(QStringLiteral("ErrorCreatingSignature"),
                          QStringLiteral("The chip card is of an unknown kind.")));
      }
      return;
    default:
      fail(creatorError(QStringLiteral("ErrorCreatingSignature"),
                        QStringLiteral("Key files are not supported as security medium.")));
      return;
  }
}

void KvHBCIMessageCreator::startDDVSecurity() {
  // The caller has checked the type with a dynamic cast, so the static one is enough.
  auto* card = static_cast<KvHBCICardDDV*>(hbciCard_.get());
  // Has to be set before the first request, because the card gives its answers through the
  // delegate.
  card->setDdvDelegate(this);
  // A card that needs no PIN now goes straight to the counter; the others reach the same step by
  // way of `ddvCardFinishedPinVerification`.
  if (!card->cardRequiresVerification()) {
    card->getSequenceCounterAndIncrement();
  } else if (card->readerCanVerifyPIN()) {
    // The PIN is entered on the reader's own pad, so it does not pass through this class. A reader
    // without a pad ends in the error below.
    card->verifyPIN();
  } else {
    fail(creatorError(QStringLiteral("CannotVerifyPIN"),
                      QStringLiteral("The card reader has no PIN pad to verify the card's PIN.")));
  }
}

void KvHBCIMessageCreator::ddvCardFinishedPinVerification(KvHBCICardDDV* card) {
  // The next link of the chain: the card answers with `ddvCardCurrentSequenceCounter`.
  if (card) card->getSequenceCounterAndIncrement();
}

void KvHBCIMessageCreator::ddvCardCanceledPinVerification(KvHBCICardDDV* /*card*/) {
  // The user's cancelling reaches the delegate as an error with its own title, so the unfinished
  // message does not leave it waiting.
  fail(creatorError(QStringLiteral("_OPERATION_CANCELED"),
                    QStringLiteral("_ENTER_PIN_CANCELED_DESC")));
}

void KvHBCIMessageCreator::ddvCardCurrentSequenceCounter(KvHBCICardDDV* card, quint64 counter) {
  // An answer that finds no message in progress is ignored, for example after a new message could
  // not be built.
  if (!card || !hbciMessage_ || !head_) return;
  // Must be in the head before the hash is taken, since the hash covers the signature head; set
  // later, the bank's check of the MAC would fail.
  head_->setSicherheitsreferenznummer(qint64(counter));
  // Segment 999 holds the data to be encrypted and 998 the encryption head, the fixed numbers
  // FinTS gives these two.
  const auto data =
      std::dynamic_pointer_cast<HNVSD_VerschluesselteDaten>(hbciMessage_->getSegment(999));
  if (!data)
    return fail(
        creatorError(QStringLiteral("ErrorComputingHash"), QStringLiteral("CouldNotComputeHash")));
  const auto hash = BRCrypto::RIPEMD160(data->sigHeadAndSegmentsData());
  if (!hash)
    return fail(
        creatorError(QStringLiteral("ErrorComputingHash"), QStringLiteral("CouldNotComputeHash")));
  // The card turns the hash into the MAC with a key that stays on it, makes the message key as
  // well and answers in the next callback.
  card->createCryptedKeyAndMacFromHash(*hash);
}

// Finishes the message. `keys` holds the message key twice: first in clear, for the encryption
// here, then encrypted, for the bank. The clear one must be 16 bytes long.
void KvHBCIMessageCreator::ddvCardDidCreateEncryptedKeyAndMAC(KvHBCICardDDV* /*card*/,
                                                              const QList<QByteArray>& keys,
                                                              const QByteArray& mac) {
  if (!hbciMessage_ || !tail_) return;
  const auto head =
      std::dynamic_pointer_cast<HNVSK_Verschluesselungskopf>(hbciMessage_->getSegment(998));
  const auto data =
      std::dynamic_pointer_cast<HNVSD_VerschluesselteDaten>(hbciMessage_->getSegment(999));
  // Without a whole message key the order data would go out in clear.
  if (keys.size() < 2 || keys.at(0).size() != 16 || !head || !data)
    return fail(creatorError(QStringLiteral("ErrorCreatingSignature"),
                             QStringLiteral("The chip card gave no usable message key.")));
  // Has to come before the plain data is read below: the signature tail is encrypted along with
  // the order, so a MAC set later would be missing from it.
  tail_->setSignature(mac);
  // Only the encrypted form of the key goes into the message; the bank recovers the message key
  // from it.
  head->setCryptedKey(keys.at(1));
  BRCryptoError cryptoError;
  // Two-key triple DES in CBC mode: bytes 0 to 7 of the message key are the first key and bytes 8
  // to 15 the second. ANSI X9.23 always pads, up to the next multiple of 8: 21 bytes become 24,
  // and 24 become 32.
  const auto encrypted =
      BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
          data->plainSegmentData(), keys.at(0).left(8), keys.at(0).mid(8, 8), BRCrypto::kModeCBC,
          QByteArray(8, '\0'), BRCrypto::kPaddingANSIX923, &cryptoError);
  if (!encrypted)
    return fail(creatorError(QStringLiteral("ErrorCreatingSignature"),
                             QStringLiteral("The message could not be encrypted.")));
  // From here on the message carries the encrypted data, so it can be handed over.
  data->setEncryptedData(*encrypted);
  deliver();
}

void KvHBCIMessageCreator::ddvCardRequestFailedWithError(KvHBCICardDDV* card,
                                                         const QString& error) {
  // A card pulled or failing while it signs: the message can never be finished.
  if (card && card->ddvDelegate() == this) card->setDdvDelegate(nullptr);
  // The outer error is the same for every cause; the card's own text, if there is one, goes along
  // as a sub-error.
  auto e = creatorError(QStringLiteral("ErrorCreatingSignature"),
                        QStringLiteral("The chip card could not sign the message."));
  if (!error.isEmpty())
    e->addSubError(KvHBCIError::errorWithTitleDescription(QStringLiteral("Chip card"), error));
  fail(e);
}
