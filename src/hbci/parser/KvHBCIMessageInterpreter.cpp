/*
 * Walks the parsed segments of a bank's answer and turns them into result lists, flags and cached
 * bank and user data. `walk` hands each segment to `interpretSegment`, which picks a handler by
 * segment code; an HNVSD leads back into `walk` for its nested list. Handlers share the found
 * objects, so order counts: HIBPA must precede the PIN/TAN and parameter segments that write to
 * `foundBPD_`, and HIUPA must precede HIUPD, which adds to `foundUPD_`. A handler that returns
 * false ends the walk, while unknown codes are passed over. Handlers save bank data themselves;
 * for user data they raise a flag that `walk` acts on at its end.
 */
#include "KvHBCIMessageInterpreter.h"

#include <utility>

#include "DEG_KTZ_KontoverbindungZVInternational.h"
#include "DEG_Kreditinstitutskennung.h"
#include "KvHBCIBPDObject.h"
#include "KvHBCICacheDataController.h"
#include "KvHBCIControllerServices.h"
#include "KvHBCIKeyObject.h"
#include "KvHBCIKeys.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIResultBankMessage.h"
#include "KvHBCITANMedien.h"
#include "KvHBCITanMedium.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCIUPDObject.h"

#include <QtCore/QDebug>

namespace {

// A missing key and an invalid value both give none. An empty text stays present, which is why
// callers that need content also ask `nonEmpty`.
std::optional<QString> textOf(const QVariantMap& dict, const QString& key) {
  const auto it = dict.constFind(key);
  if (it == dict.constEnd() || !it->isValid()) return std::nullopt;
  return it->toString();
}

// None means that the value is missing. A value that is there but cannot be read as a number comes
// back as 0, because the conversion result is not checked.
std::optional<qint64> numberOf(const QVariantMap& dict, const QString& key) {
  const auto it = dict.constFind(key);
  if (it == dict.constEnd() || !it->isValid()) return std::nullopt;
  return it->toLongLong();
}

bool nonEmpty(const std::optional<QString>& text) { return text && !text->isEmpty(); }

QStringList stringsOf(const QVariant& value) {
  QStringList list;
  for (const QVariant& v : value.toList()) list.append(v.toString());
  return list;
}

// The bank identification group of a segment: (country code text, bank code). The bank code is
// optional in the group: without it, a group of the settings' country names the bank the dialog
// is held with.
std::pair<std::optional<QString>, std::optional<QString>> bankOf(
    const QVariantMap& dict, const KvHBCIOnlineAccountSettings* settings) {
  // A missing group gives an empty map here, so country and bank code both come out as none
  // instead of needing a separate test.
  const QVariantMap kik = dict.value(KV_HBCI_KEY(Kreditinstitutskennung_Dict)).toMap();
  const std::optional<QString> country = textOf(kik, KV_HBCI_KEY(Land));
  std::optional<QString> bank = textOf(kik, KV_HBCI_KEY(Code));
  // Countries are compared as numbers, so "280" and "0280" agree. With the settings at country
  // "280" and bank "12345678", a group holding just "280" yields that bank; a group with another
  // country keeps its missing code and is refused by callers that require one.
  if (!nonEmpty(bank) && settings && nonEmpty(country) && settings->country &&
      settings->country->toLongLong() == country->toLongLong())
    bank = settings->bank_id;
  return {country, bank};
}

// An answer from one bank's server may name another bank; only the settings' bank is filed.
bool isSettingsBank(const KvHBCIOnlineAccountSettings& settings,
                    const std::optional<QString>& country, const std::optional<QString>& bank) {
  // The country is compared by number but the bank code as exact text, and a value missing on
  // either side counts as no match.
  return settings.country && country && settings.country->toLongLong() == country->toLongLong() &&
         settings.bank_id && bank && *settings.bank_id == *bank;
}

// Two missing values are equal here, but none and an empty text are not. Used for the subaccount
// mark, which an account may lack.
bool sameOrBothAbsent(const std::optional<QString>& a, const std::optional<QString>& b) {
  return a == b;
}

// Unlike `sameOrBothAbsent`, two missing values do not match, so accounts are not paired on data
// that neither of them has.
bool presentAndEqual(const std::optional<QString>& a, const std::optional<QString>& b) {
  return a && b && *a == *b;
}

}  // namespace

// A null cache selects the shared default one, so the handlers have a cache to work with even when
// the caller passes none.
KvHBCIMessageInterpreter::KvHBCIMessageInterpreter(std::shared_ptr<KvHBCICacheDataController> cache)
    : cache_(cache ? std::move(cache) : KvHBCICacheDataController::defaultHBCICacheController()) {}

KvHBCIMessageInterpreter::~KvHBCIMessageInterpreter() = default;

// Runs before a new message because the collecting methods append and the dialog ID keeps the
// first value it gets; leftovers would mix with the results of the next answer.
void KvHBCIMessageInterpreter::resetFoundObjects() {
  foundBPD_.reset();
  foundUPD_.reset();
  foundDialogID_.reset();
  foundSystemID_.reset();
  foundAllowedTANs_.reset();
  foundResultSegments_.reset();
  // The loop takes one pointer type for the whole list, so a member added here must have the same
  // type as the others.
  for (auto* list : {&hisal_, &dikks_, &hikaz_, &dikku_, &hitan_, &hidab_, &hitub_, &hitab_})
    list->reset();
  continuations_.reset();
  segmentCodes_.clear();
  messageCodes_.clear();
  foundMessages_.reset();
  saveUPDsAfterInterpretation_ = false;
  foundError_ = false;
  foundSuccessful_ = false;
  foundChallangeRequired_ = false;
  foundNoDataAvailable_ = false;
  resetSystemIDifDialogInit_ = false;
}

bool KvHBCIMessageInterpreter::interpretMessageAccountSettings(
    const std::optional<QList<ParsedSegmentDict>>& segments,
    const KvHBCIOnlineAccountSettings* settings) {
  // Clearing comes before the test for missing segments, so a call without segments does not leave
  // the lists of the previous message behind.
  resetFoundObjects();
  if (!segments) return false;
  return interpretMessageCheckForHeadAndEndSegmentAccountSettings(*segments, true, settings);
}

// Does not clear anything first. Called directly, it adds to what earlier calls found, and with
// `checkFrame` false it accepts a list without message head and end.
bool KvHBCIMessageInterpreter::interpretMessageCheckForHeadAndEndSegmentAccountSettings(
    const QList<ParsedSegmentDict>& segments, bool checkFrame,
    const KvHBCIOnlineAccountSettings* settings) {
  return walk(segments, checkFrame, settings);
}

// Returns the segment code, or none when the header or its code is missing. The two output
// pointers may be null; they are written only once a code was found, so on none the caller's
// variables keep their old values. A header without the number in question writes none.
std::optional<QString> KvHBCIMessageInterpreter::kennungOfSegmentDictVersionBezugssegment(
    const ParsedSegmentDict& segment, std::optional<qint64>* version,
    std::optional<qint64>* reference) {
  const auto head = segment.constFind(KV_HBCI_KEY(Segmentkopf));
  if (head == segment.constEnd()) return std::nullopt;
  const QVariantMap header = head->toMap();
  const QString code = header.value(KV_HBCI_KEY(Segmentkennung)).toString();
  if (code.isEmpty()) return std::nullopt;
  if (version) *version = numberOf(header, KV_HBCI_KEY(Segmentversion));
  if (reference) *reference = numberOf(header, KV_HBCI_KEY(Bezugssegment));
  return code;
}

namespace {

// These overloads let the one `walk` template run over both list types: top-level segments are
// already maps and pass through by reference, nested ones are variants and are converted.
const ParsedSegmentDict& asDict(const ParsedSegmentDict& d) { return d; }
ParsedSegmentDict asDict(const QVariant& v) { return v.toMap(); }

}  // namespace

template <typename List>
bool KvHBCIMessageInterpreter::walk(const List& segments, bool checkFrame,
                                    const KvHBCIOnlineAccountSettings* settings) {
  // An empty list is a failure. This also applies to nested content, so an HNVSD whose segment
  // array is present but empty makes the whole message fail.
  if (segments.isEmpty()) return false;
  for (const auto& entry : segments) {
    // The first failing segment stops the walk. What earlier segments put into the found objects
    // or the cache stays there, but the saving of user data below is not reached.
    if (!interpretSegment(asDict(entry), settings)) return false;
  }
  // The frame is checked after the segments were interpreted, so a false result can come with
  // filled result lists. Callers have to look at the return value before they use them.
  if (checkFrame) {
    const ParsedSegmentDict first = asDict(segments.first());
    const ParsedSegmentDict last = asDict(segments.last());
    const std::optional<QString> firstCode =
        kennungOfSegmentDictVersionBezugssegment(first, nullptr, nullptr);
    const std::optional<QString> lastCode =
        kennungOfSegmentDictVersionBezugssegment(last, nullptr, nullptr);
    // The head's message number must be present and equal to the one in the end segment: 3 and 3
    // pass, 3 and 4 fail, and two missing numbers fail as well.
    const std::optional<qint64> number = numberOf(first, KV_HBCI_KEY(Nachrichtennummer));
    if (firstCode != QStringLiteral("HNHBK") || lastCode != QStringLiteral("HNHBS") || !number ||
        number != numberOf(last, KV_HBCI_KEY(Nachrichtennummer_Abschluss)))
      return false;
  }
  // User data is written once per walk instead of once per segment. The flag stays set, so after a
  // nested walk has saved, the outer walk saves again and includes changes made by segments that
  // follow the HNVSD.
  if (saveUPDsAfterInterpretation_ && settings)
    cache_->saveUPDsForContextKey(settings->context_key);
  return true;
}

// The list stays none until its first segment arrives, which lets a reader tell that no such
// segment was in the answer. Segments are kept in message order.
bool KvHBCIMessageInterpreter::collect(std::optional<QList<ParsedSegmentDict>>& list,
                                       const ParsedSegmentDict& segment) {
  if (segment.isEmpty()) return false;
  if (!list) {
    list.emplace();
    list->reserve(1);
  }
  list->append(segment);
  return true;
}

// Dispatches on the segment code. Exact codes are tested before the two general patterns at the
// end, and this order matters: HISAL would also fit the five-letter rule and HIPINS the six-letter
// one, and would then miss their own handlers. The result tells `walk` whether to go on, so a
// segment that is merely of no interest has to return true.
bool KvHBCIMessageInterpreter::interpretSegment(const ParsedSegmentDict& segment,
                                                const KvHBCIOnlineAccountSettings* settings) {
  const std::optional<QString> code =
      kennungOfSegmentDictVersionBezugssegment(segment, nullptr, nullptr);
  // A segment without a readable code is skipped and does not fail the message.
  if (!code) return true;
  const QString& c = *code;
  if (c == QLatin1String("HNHBK")) return getDialogInfosFromMessageHeader(segment);
  if (c == QLatin1String("HNVSD")) {
    const auto nested = segment.constFind(KV_HBCI_KEY(CryptedSegments_Array));
    // An HNVSD without the segment array is accepted as having nothing to interpret, in contrast
    // to one with an empty array.
    if (nested == segment.constEnd()) return true;
    // The parser bounds the nesting depth; the content is walked where the HNVSD stands.
    return walk(nested->toList(), false, settings);
  }
  if (c == QLatin1String("HIRMG") || c == QLatin1String("HIRMS"))
    return interpretHIRMGorHIRMSSegmentAccountSettings(segment, settings);
  if (c == QLatin1String("HISAL")) return collect(hisal_, segment);
  if (c == QLatin1String("HIDAB")) return collect(hidab_, segment);
  if (c == QLatin1String("HITUB")) return collect(hitub_, segment);
  if (c == QLatin1String("HIKAZ")) return collect(hikaz_, segment);
  if (c == QLatin1String("DIKKS")) return collect(dikks_, segment);
  if (c == QLatin1String("DIKKU")) return collect(dikku_, segment);
  if (c == QLatin1String("HIBPA")) {
    // The member is replaced even when creation fails, so later parameter segments cannot write to
    // the bank data of an earlier HIBPA.
    foundBPD_ = createNewBPDWithHIBPASegmentAccountSettings(segment, settings);
    return foundBPD_ != nullptr;
  }
  if (c == QLatin1String("HIKOM"))
    return updateBPDwithHIKOMSegmentAccountSettings(segment, settings);
  if (c == QLatin1String("HIPINS"))
    return updateBPDwithHIPINSSegmentAccountSettings(segment, settings);
  if (c == QLatin1String("DIPINS"))
    return updateBPDwithDIPINSSegmentAccountSettings(segment, settings);
  if (c == QLatin1String("HIUPA")) {
    foundUPD_ = createNewUPDWithHIUPASegmentAccountSettings(segment, settings);
    return foundUPD_ != nullptr;
  }
  if (c == QLatin1String("HISYN")) return interpretHISYNSegmentAccountSettings(segment, settings);
  if (c == QLatin1String("HIUPD")) return updateUPDwithHIUPDSegment(segment);
  if (c == QLatin1String("HISPA"))
    return updateUPDwithHISPASegmentAccountSettings(segment, settings);
  if (c == QLatin1String("HIISA"))
    return makeKeyObjectFromHIISASegmentAccountSettings(segment, settings);
  if (c == QLatin1String("HITAN")) return collect(hitan_, segment);
  if (c == QLatin1String("HITAB")) return interpretHITABSegmentAccountSettings(segment, settings);
  if (c.size() == 5 && c.at(1) == QLatin1Char('I')) return collect(foundResultSegments_, segment);
  // General rule for job parameters: six letters ending in S, such as HISALS or HICCSS. These need
  // the bank data of an HIBPA that came before.
  if (c.size() == 6 && c.endsWith(QLatin1Char('S')))
    return addInfosOfParamterSegmentAccountSettings(segment, settings);
  return true;
}

QList<ParsedSegmentDict> KvHBCIMessageInterpreter::foundResultsForJobSegment(
    const QString& jobCode) const {
  QList<ParsedSegmentDict> found;
  // The length test protects the write to index 1 below, which needs at least two characters.
  if (!foundResultSegments_ || jobCode.size() < 2) return found;
  QString answer = jobCode;
  answer[1] = QLatin1Char('I');
  for (const ParsedSegmentDict& segment : *foundResultSegments_) {
    if (kennungOfSegmentDictVersionBezugssegment(segment, nullptr, nullptr) == answer)
      found.append(segment);
  }
  return found;
}

bool KvHBCIMessageInterpreter::getDialogInfosFromMessageHeader(const ParsedSegmentDict& segment) {
  const std::optional<QString> id = textOf(segment, KV_HBCI_KEY(DialogID));
  // The first non-empty dialog ID wins. This stands before the test for the first head, so a
  // nested head can still supply the ID when the outer one had none.
  if (nonEmpty(id) && !foundDialogID_) foundDialogID_ = id;
  // The message's own head is the first; a nested one says nothing about the message.
  if (std::exchange(headRead_, true)) return true;
  foundMessageNumber_ = numberOf(segment, KV_HBCI_KEY(Nachrichtennummer));
  const QVariantMap reference = segment.value(KV_HBCI_KEY(Bezugsnachricht)).toMap();
  foundReferenceDialogID_ = textOf(reference, KV_HBCI_KEY(Bezugs_DialogID));
  foundReferenceMessageNumber_ = numberOf(reference, KV_HBCI_KEY(Bezugs_Nachrichtennummer));
  return true;
}

void KvHBCIMessageInterpreter::addFoundMessage(
    const std::shared_ptr<KvHBCIResultBankMessage>& message) {
  if (!message) return;
  if (!foundMessages_) {
    foundMessages_.emplace();
    foundMessages_->reserve(4);
  }
  foundMessages_->append(message);
}

// Reads the return codes of a segment, sets the matching flags and keeps one message object per
// code. HIRMG speaks for the whole message, HIRMS for the segment it refers to, so their codes are
// filed separately. An empty code list, or an entry without a code, fails the interpretation;
// entries before the faulty one remain recorded.
bool KvHBCIMessageInterpreter::interpretHIRMGorHIRMSSegmentAccountSettings(
    const ParsedSegmentDict& segment, const KvHBCIOnlineAccountSettings* settings) {
  if (segment.isEmpty()) return false;
  const QVariantList codes = segment.value(KV_HBCI_KEY(Rueckmeldungen_Array)).toList();
  if (codes.isEmpty()) return false;
  std::optional<qint64> reference;
  const bool inHIRMG = kennungOfSegmentDictVersionBezugssegment(segment, nullptr, &reference) ==
                       QStringLiteral("HIRMG");
  for (const QVariant& entry : codes) {
    const QVariantMap rc = entry.toMap();
    const std::optional<qint64> code = numberOf(rc, KV_HBCI_KEY(RueckmeldungsCode));
    if (!code) return false;
    // Codes from HIRMS are filed under the number of the segment they answer. Without that number
    // the code enters neither collection, yet it still sets flags and yields a message below.
    if (inHIRMG)
      messageCodes_.append(*code);
    else if (reference)
      segmentCodes_[*reference].append(*code);
    const std::optional<QString> text = textOf(rc, KV_HBCI_KEY(RueckmeldungsText));
    const auto paramsIt = rc.constFind(KV_HBCI_KEY(Rueckmeldungsparameter_Array));
    // Missing parameters stay none and are kept apart from an empty list; code 3920 passes this
    // difference on to `foundAllowedTANs_`.
    const std::optional<QStringList> params =
        paramsIt != rc.constEnd() ? std::optional<QStringList>(stringsOf(*paramsIt)) : std::nullopt;

    // Codes from 9000 up count as errors, independent of the switch below. A 9800 therefore sets
    // both the error flag here and the dialog end there, while 3938 lies below the limit and sets
    // only the flags of its own case.
    if (*code >= 9000) {
      foundError_ = true;
      // Catches PIN problems reported under codes that the switch does not list. The text is
      // lowered first, so "PIN" and "Pin" are both found.
      if (text && text->toLower().contains(QLatin1String("pin"))) {
        foundPINError_ = true;
        foundAuthanticationError_ = true;
      }
    }
    switch (*code) {
      case 10:
      case 20:
        foundSuccessful_ = true;
        break;
      case 30:
        foundChallangeRequired_ = true;
        break;
      case 100:
      case 9800:
        foundDialogEnd_ = true;
        break;
      case 3010:
        foundNoDataAvailable_ = true;
        break;
      case 3040:
        // A continuation belongs to one segment, so it needs an HIRMS with a reference and at
        // least one parameter. An answer to segment 3 is stored under the text "3" with its
        // parameter list.
        if (!inHIRMG && reference && params && !params->isEmpty()) {
          if (!continuations_) continuations_.emplace();
          continuations_->insert(QString::number(quint64(*reference)), *params);
        }
        break;
      case 3920:
        // The list must be stored before the call, since `allowedTanProcedures` takes it from the
        // member and not as an argument.
        foundAllowedTANs_ = params;
        allowedTanProcedures(settings);
        break;
      case 3938:
        foundDialogEnd_ = true;
        foundAuthanticationError_ = true;
        break;
      case 9010:
        // In an HIRMS the same code refers to a single segment, so there it counts as an error but
        // not by itself as a failed authentication.
        if (inHIRMG) foundAuthanticationError_ = true;
        break;
      case 9210:
        resetSystemIDifDialogInit_ = true;
        break;
      case 9931:
      case 9932:
      case 9942:
        foundPINError_ = true;
        foundAuthanticationError_ = true;
        break;
      default:
        break;
    }

    auto message = std::make_shared<KvHBCIResultBankMessage>();
    message->setError_code(*code);
    const std::optional<QString> element = textOf(rc, KV_HBCI_KEY(RueckmeldungsBezugsdatenElement));
    // Optional parts are set only when they have content; otherwise the message object keeps its
    // own defaults for them.
    if (nonEmpty(element)) message->setReference_element(element->toLongLong());
    if (nonEmpty(text)) message->setText_message(text);
    if (params && !params->isEmpty()) message->setParameter(params);
    addFoundMessage(message);
  }
  return true;
}

// Returns null without settings, since country, bank, user and context key together select the
// entry. Callers rely on this: after a non-null result they use the settings without another test.
std::shared_ptr<KvHBCIUPDObject> KvHBCIMessageInterpreter::cachedUPD(
    const KvHBCIOnlineAccountSettings* settings) const {
  if (!settings || !cache_) return nullptr;
  return cache_->UPDForCountryCodeAndBankCodeAndUserIDContextKey(
      settings->country, settings->bank_id, settings->user_id, settings->context_key);
}

void KvHBCIMessageInterpreter::storeUPD(const std::shared_ptr<KvHBCIUPDObject>& upd,
                                        const KvHBCIOnlineAccountSettings* settings) {
  if (!settings || !cache_) return;
  cache_->setUPDForCountryCodeAndBankCodeAndUserIDContextKey(
      upd, settings->country, settings->bank_id, settings->user_id, settings->context_key);
}

// Brings the cached user data in line with the TAN procedures just received, creating an entry for
// the user when there is none. The old codes are removed first, so procedures the bank no longer
// lists disappear. A 3920 without parameters therefore leaves no codes behind.
void KvHBCIMessageInterpreter::allowedTanProcedures(const KvHBCIOnlineAccountSettings* settings) {
  if (!settings || !cache_) return;
  std::shared_ptr<KvHBCIUPDObject> upd = cachedUPD(settings);
  if (!upd) {
    upd = KvHBCIUPDObject::initWithUserID(settings->user_id);
    if (upd) storeUPD(upd, settings);
  }
  if (upd) {
    upd->removeAllAllowedTanMethods();
    if (foundAllowedTANs_) {
      for (const QString& code : *foundAllowedTANs_) upd->addTANCode(code);
    }
    const std::optional<QString> favorite = upd->favoriteTanMethod();
    // A favourite that is still offered is left alone. With new codes 900 and 910, a favourite of
    // 910 stays, while 912 or no favourite at all becomes 900, the first code. With no codes to
    // choose from, nothing is set.
    if (foundAllowedTANs_ && !foundAllowedTANs_->isEmpty() &&
        (!favorite || !foundAllowedTANs_->contains(*favorite)))
      upd->setFavoriteTanMethod(foundAllowedTANs_->first());
  }
  saveUPDsAfterInterpretation_ = true;
}

// Builds new bank data from an HIBPA and returns null when settings, country, bank code or version
// are missing; the caller turns that null into a failed message.
std::shared_ptr<KvHBCIBPDObject>
KvHBCIMessageInterpreter::createNewBPDWithHIBPASegmentAccountSettings(
    const ParsedSegmentDict& segment, const KvHBCIOnlineAccountSettings* settings) {
  if (segment.isEmpty() || !settings) return nullptr;
  const auto [country, bank] = bankOf(segment, settings);
  const std::optional<qint64> version = numberOf(segment, KV_HBCI_KEY(BPDversion));
  if (!nonEmpty(country) || !nonEmpty(bank) || !version) return nullptr;
  std::shared_ptr<KvHBCIBPDObject> bpd =
      KvHBCIBPDObject::initWithCountryCodeBankCode(country, bank);
  bpd->setBpdVersion(version);
  std::optional<QString> name = textOf(segment, KV_HBCI_KEY(Kreditinstitutsbezeichnung));
  // The name sent by the bank has priority. The directory is asked only when it is missing or
  // empty, and may itself answer with none.
  if (!nonEmpty(name))
    name = KvHBCIControllerServices::installed()->getMainNameForBankIDAndCountry(
        bank, country->toLongLong());
  bpd->setBankName(name);
  for (const QVariant& v : segment.value(KV_HBCI_KEY(UnterstuetzteHBCIVersionen_Array)).toList()) {
    if (v.toLongLong() == 220) bpd->setSupportsHBCI_2_2(true);
    if (v.toLongLong() == 300) bpd->setSupportsHBCI_3_0(true);
  }
  for (const QVariant& v : segment.value(KV_HBCI_KEY(UnterstuetzteSprachen_Array)).toList()) {
    if (v.toLongLong() == 1) bpd->setSupportForGermanLanguage(true);
    if (v.toLongLong() == 2) bpd->setSupportForEnglishLanguage(true);
    if (v.toLongLong() == 3) bpd->setSupportForFrenshLanguage(true);
  }
  // A limit missing from the segment is not set at all, so it keeps the default of the new object
  // and is not mistaken for a limit of 0.
  if (auto n = numberOf(segment, KV_HBCI_KEY(AnzahlGeschaeftsvorfallsarten)))
    bpd->setMaxNumOfJobsPerMessage(quint64(*n));
  if (auto n = numberOf(segment, KV_HBCI_KEY(MaximaleNachrichtengroesse)))
    bpd->setMaxMessageSizeinKB(quint64(*n));
  if (auto n = numberOf(segment, KV_HBCI_KEY(MaximalerTimeoutWert)))
    bpd->setMaxTimeoutInSec(quint64(*n));
  if (auto n = numberOf(segment, KV_HBCI_KEY(MinimalerTimeoutWert)))
    bpd->setMinTimeoutInSec(quint64(*n));
  // Data of another bank is still returned although it is not filed. A null would fail the
  // message, and the parameter segments that follow need an object to write to.
  if (isSettingsBank(*settings, country, bank)) {
    cache_->setBPDForCountryCodeAndBankCodeContextKey(bpd, country, bank, settings->context_key);
  } else {
    qWarning().noquote()
        << QStringLiteral(
               "Interpreter: bank parameter data of bank %1-%2 are not filed for bank %3-%4")
               .arg(*country, *bank, settings->country.value_or(QString()),
                    settings->bank_id.value_or(QString()));
  }
  return bpd;
}

// Adds language and access addresses to the cached bank data. It looks the entry up in the cache
// and does not use `foundBPD_`, so the entry must have been filed before, for example by an HIBPA
// earlier in the same message; otherwise the result is false.
bool KvHBCIMessageInterpreter::updateBPDwithHIKOMSegmentAccountSettings(
    const ParsedSegmentDict& segment, const KvHBCIOnlineAccountSettings* settings) {
  if (segment.isEmpty()) return false;
  const auto [country, bank] = bankOf(segment, settings);
  if (!nonEmpty(country) || !nonEmpty(bank)) return false;
  if (settings && !isSettingsBank(*settings, country, bank)) {
    qWarning().noquote() << QStringLiteral(
                                "Interpreter: communication data of bank %1-%2 passed over")
                                .arg(*country, *bank);
    // Data of a foreign bank is no reason to reject the rest of the answer, hence true.
    return true;
  }
  const std::shared_ptr<KvHBCIBPDObject> bpd =
      settings
          ? cache_->BPDForCountryCodeAndBankCodeContextKey(country, bank, settings->context_key)
          : nullptr;
  if (!bpd) return false;
  if (const auto language = numberOf(segment, KV_HBCI_KEY(Standardsprache)))
    bpd->setGermanIsStandardLanguage(*language == 1);
  for (const QVariant& entry :
       segment.value(KV_HBCI_KEY(BPDKomKommunikationsparameter_Array)).toList()) {
    const QVariantMap service = entry.toMap();
    const std::optional<QString> address = textOf(service, KV_HBCI_KEY(Kommunikationsadresse));
    // A missing service number reads as 0 and lands in the default branch, as do services the
    // program has no use for. An empty address sets the support flag but leaves a known address in
    // place.
    switch (service.value(KV_HBCI_KEY(Kommunikationsdienst)).toLongLong()) {
      case 2:
        bpd->setSupportsTCP_IP(true);
        if (nonEmpty(address)) bpd->setTcpIPAddress(address);
        break;
      case 3:
        bpd->setSupportsHttps(true);
        bpd->setSupportsPIN_TAN(true);
        if (nonEmpty(address)) bpd->setHttpsAddress(address);
        break;
      default:
        break;
    }
  }
  cache_->saveBPDsForContextKey(settings->context_key);
  return true;
}

namespace {

// The job list of HIPINS and DIPINS; false at the first entry lacking its code or TAN flag.
bool addPinTanJobs(KvHBCIBPDObject& bpd, const QVariantList& jobs) {
  // Jobs are added one by one, so those before a faulty entry remain in the bank data even when
  // the function returns false.
  for (const QVariant& entry : jobs) {
    const QVariantMap job = entry.toMap();
    const std::optional<QString> code = textOf(job, KV_HBCI_KEY(PINTANGeschaeftsvorfallkennung));
    const auto needsTan = job.constFind(KV_HBCI_KEY(PINTAN_TANErforderlich));
    if (!nonEmpty(code) || needsTan == job.constEnd()) return false;
    // The flag is read with Qt's bool conversion and should arrive as a bool: as text, "0",
    // "false" and an empty text give false, and other texts, even "N", give true.
    if (needsTan->toBool())
      bpd.addAllowedPinTanJobThatNeedsATan(*code);
    else
      bpd.addAllowedPinTanJobThatNeedsNoTan(*code);
  }
  return true;
}

}  // namespace

// Writes PIN and TAN lengths, prompt texts and the job list to the bank data of the preceding
// HIBPA, and fails if there was none. Values absent from the segment leave the present ones
// unchanged. A faulty job list returns before the save, though the lengths and texts are already
// set in memory.
bool KvHBCIMessageInterpreter::updateBPDwithHIPINSSegmentAccountSettings(
    const ParsedSegmentDict& segment, const KvHBCIOnlineAccountSettings* settings) {
  if (segment.isEmpty() || !foundBPD_) return false;
  if (auto n = numberOf(segment, KV_HBCI_KEY(PINTANMinPINLaenge)))
    foundBPD_->setMinPINLength(quint64(*n));
  if (auto n = numberOf(segment, KV_HBCI_KEY(PINTANMaxPINLaenge)))
    foundBPD_->setMaxPINLength(quint64(*n));
  if (auto n = numberOf(segment, KV_HBCI_KEY(PINTANMaxTANLaenge)))
    foundBPD_->setMaxTANLength(quint64(*n));
  const std::optional<QString> userText =
      textOf(segment, KV_HBCI_KEY(PINTANTextZurBelegungDerBenutzerkennung));
  if (nonEmpty(userText)) foundBPD_->setTextForUserID(userText);
  const std::optional<QString> customerText =
      textOf(segment, KV_HBCI_KEY(PINTANTextZurBelegungDerKundenID));
  if (nonEmpty(customerText)) foundBPD_->setTextForCustomerID(customerText);
  if (!addPinTanJobs(*foundBPD_,
                     segment.value(KV_HBCI_KEY(PINTANGeschaeftsvorfaelle_Array)).toList()))
    return false;
  if (settings) cache_->saveBPDsForContextKey(settings->context_key);
  return true;
}

bool KvHBCIMessageInterpreter::updateBPDwithDIPINSSegmentAccountSettings(
    const ParsedSegmentDict& segment, const KvHBCIOnlineAccountSettings* settings) {
  if (segment.isEmpty() || !foundBPD_) return false;
  const QVariantList jobs = segment.value(KV_HBCI_KEY(PINTANGeschaeftsvorfaelle_Array)).toList();
  if (!addPinTanJobs(*foundBPD_, jobs)) return false;
  // An empty job list says nothing about PIN/TAN, so the support flag is raised only when at least
  // one job was read.
  if (!jobs.isEmpty()) foundBPD_->setSupportsPIN_TAN(true);
  if (settings) cache_->saveBPDsForContextKey(settings->context_key);
  return true;
}

bool KvHBCIMessageInterpreter::addInfosOfParamterSegmentAccountSettings(
    const ParsedSegmentDict& segment, const KvHBCIOnlineAccountSettings* settings) {
  if (segment.isEmpty() || !foundBPD_) return false;
  // Parameters the bank data cannot take in cause just a warning. One odd job should not cost the
  // whole answer, so the walk goes on; the missing HIBPA tested above is what fails.
  if (!foundBPD_->addOrUpdateJobParameterWithParsedSegmentDict(segment))
    qWarning().noquote() << QStringLiteral(
        "Interpreter Warning: Parameters of a segment could not be added to BPD!");
  if (settings) cache_->saveBPDsForContextKey(settings->context_key);
  return true;
}

// Creates fresh user data from an HIUPA and carries over what the segment does not contain: system
// ID with its date, TAN procedures, favourite and TAN media. Known accounts go into the list of
// old definitions, where `updateUPDwithHIUPDSegment` looks for SEPA data. The user ID in the
// segment must be present, but the new object is created with the one from the settings.
std::shared_ptr<KvHBCIUPDObject>
KvHBCIMessageInterpreter::createNewUPDWithHIUPASegmentAccountSettings(
    const ParsedSegmentDict& segment, const KvHBCIOnlineAccountSettings* settings) {
  if (segment.isEmpty() || !settings || !cache_) return nullptr;
  if (!nonEmpty(textOf(segment, KV_HBCI_KEY(UPD_Benutzerkennung)))) return nullptr;
  const std::optional<qint64> version = numberOf(segment, KV_HBCI_KEY(UPD_Version));
  if (!version) return nullptr;
  // Must be fetched before `storeUPD` below, which files the new object under the same country,
  // bank, user and context key.
  const std::shared_ptr<KvHBCIUPDObject> previous = cachedUPD(settings);
  std::shared_ptr<KvHBCIUPDObject> upd = KvHBCIUPDObject::initWithUserID(settings->user_id);
  if (!upd) return nullptr;
  upd->setUpd_version(version);
  upd->setUser_name(textOf(segment, KV_HBCI_KEY(UPD_Benutzername)));
  upd->setUpd_usage(numberOf(segment, KV_HBCI_KEY(UPD_Verwendung)));
  if (previous) {
    upd->setSystemIDWithReceiveDate(previous->systemID(), previous->systemIDReceiveDate());
    const std::optional<QString> favorite = previous->favoriteTanMethod();
    if (favorite) upd->setFavoriteTanMethodForced(favorite);
    for (const QString& code : previous->allowed_tan_codes()) upd->addTANCode(code);
    upd->setTan_medien(previous->tan_medien());
    // This is a copy, so the merging below does not change the list held by the previous object.
    std::optional<QList<KvHBCIUPDObject::Account>> kept = previous->old_accounts_definitions();
    const QList<KvHBCIUPDObject::Account>& accounts = previous->account_definitions();
    if (!accounts.isEmpty()) {
      if (kept) {
        for (const KvHBCIUPDObject::Account& account : accounts) {
          if (kept->contains(account)) continue;
          // A newer definition takes the place of an older one with the same number, subaccount
          // mark and bank. With A and B kept and a newer A' and C, the list ends as B, A', C.
          for (qsizetype i = 0; i < kept->size(); ++i) {
            const KvHBCIUPDObject::Account& old = kept->at(i);
            if (old->accountID == account->accountID &&
                sameOrBothAbsent(old->subaccount_mark, account->subaccount_mark) &&
                old->bank_id == account->bank_id) {
              // The reference `old` is no longer valid after the removal, so the loop has to end
              // right here.
              kept->removeAt(i);
              break;
            }
          }
          kept->append(account);
        }
      } else {
        kept = accounts;
      }
    }
    upd->setOld_accounts_definitions(kept);
  }
  storeUPD(upd, settings);
  saveUPDsAfterInterpretation_ = true;
  return upd;
}

// Turns an HIUPD into an account of the user data begun by the preceding HIUPA, and fails without
// one. The account is identified by its account group when the segment has one, otherwise by IBAN.
bool KvHBCIMessageInterpreter::updateUPDwithHIUPDSegment(const ParsedSegmentDict& segment) {
  if (segment.isEmpty() || !foundUPD_) return false;
  const auto accountIt = segment.constFind(KV_HBCI_KEY(Kontoverbindung_Dict));
  std::shared_ptr<KvHBCIUPDAccountObject> account;
  if (accountIt != segment.constEnd()) {
    const QVariantMap connection = accountIt->toMap();
    account =
        KvHBCIUPDAccountObject::initWithAccountID(textOf(connection, KV_HBCI_KEY(KTVKontonummer)));
    // An account group that yields no account is treated as broken and fails the message, whereas
    // a segment with neither group nor usable IBAN is skipped further down.
    if (!account) return false;
    account->subaccount_mark = textOf(connection, KV_HBCI_KEY(KTVUnterkontomerkmal));
    const auto kikIt = connection.constFind(KV_HBCI_KEY(Kreditinstitutskennung_Dict));
    if (kikIt != connection.constEnd()) {
      const QVariantMap kik = kikIt->toMap();
      account->country_code = textOf(kik, KV_HBCI_KEY(Land));
      account->bank_id = textOf(kik, KV_HBCI_KEY(Code));
    }
  } else {
    // From version 6 on a bank may describe an account by its IBAN alone.
    account = KvHBCIUPDAccountObject::initWithIBAN(textOf(segment, KV_HBCI_KEY(UPD_IBAN)));
    if (!account) return true;
  }
  account->iban = textOf(segment, KV_HBCI_KEY(UPD_IBAN));
  account->customer_id = textOf(segment, KV_HBCI_KEY(UPD_KundenID));
  account->account_kind = numberOf(segment, KV_HBCI_KEY(UPD_Kontoart));
  account->currency = textOf(segment, KV_HBCI_KEY(UPD_Kontowaehrung));
  account->account_holder_name = textOf(segment, KV_HBCI_KEY(UPD_NameDesKontoinhabers1));
  account->account_holder_name2 = textOf(segment, KV_HBCI_KEY(UPD_NameDesKontoinhabers2));
  account->account_name = textOf(segment, KV_HBCI_KEY(UPD_Kontoproduktbezeichnung));
  const auto limitIt = segment.constFind(KV_HBCI_KEY(Kontolimit_Dict));
  if (limitIt != segment.constEnd()) {
    const QVariantMap limit = limitIt->toMap();
    account->limit_amount = textOf(limit, KV_HBCI_KEY(Betrag_Wert));
    account->limit_currency = textOf(limit, KV_HBCI_KEY(Betrag_Waehrung));
    account->limit_kind = textOf(limit, KV_HBCI_KEY(Limit_Art));
    account->limit_days = numberOf(limit, KV_HBCI_KEY(Limit_LimitTage));
  }
  const auto jobsIt = segment.constFind(KV_HBCI_KEY(UPD_ErlaubteGeschaeftsvorfaelle_Array));
  if (jobsIt != segment.constEnd()) account->addJobsFromArray(jobsIt->toList());

  // SEPA data of the same account in an earlier UPD survive the renewal.
  if (auto& old = foundUPD_->old_accounts_definitions()) {
    // Number, bank and country must be present and equal; only the subaccount mark may be missing
    // on both sides. An entry that was used is taken out, so it cannot serve a second account.
    for (qsizetype i = 0; i < old->size(); ++i) {
      const KvHBCIUPDObject::Account& o = old->at(i);
      if (presentAndEqual(o->accountID, account->accountID) &&
          sameOrBothAbsent(o->subaccount_mark, account->subaccount_mark) &&
          presentAndEqual(o->bank_id, account->bank_id) &&
          presentAndEqual(o->country_code, account->country_code)) {
        account->sepa_allowed = o->sepa_allowed;
        // What the new segment says about the IBAN has priority; the old value just fills a gap.
        // The BIC is handled the same way.
        if (!nonEmpty(account->iban)) account->iban = o->iban;
        if (!nonEmpty(account->bic)) account->bic = o->bic;
        // The reference `o` points into this list, so the values have to be copied before the
        // entry is removed.
        old->removeAt(i);
        break;
      }
    }
  }
  foundUPD_->addAccountDefinition(account);
  saveUPDsAfterInterpretation_ = true;
  return true;
}

// Copies IBAN, BIC and the SEPA flag from an HISPA to the matching accounts of the cached user
// data. It works on the cache and not on `foundUPD_`, so it also serves an answer without an
// HIUPA. An empty list of connections is a failure; missing user data is not.
bool KvHBCIMessageInterpreter::updateUPDwithHISPASegmentAccountSettings(
    const ParsedSegmentDict& segment, const KvHBCIOnlineAccountSettings* settings) {
  if (segment.isEmpty() || !cache_) return false;
  const QVariantList connections =
      segment.value(KV_HBCI_KEY(HISPA_SEPAKontoverbindungenArray)).toList();
  if (connections.isEmpty()) return false;
  const std::shared_ptr<KvHBCIUPDObject> upd = cachedUPD(settings);
  if (upd) {
    // The settings can be used here without a test because `cachedUPD` returns null when there are
    // none.
    const qint64 country = settings->country.value_or(QString()).toLongLong();
    const QList<KvHBCIUPDObject::Account> accounts =
        upd->getAccountDefinitionsForUserCountryCode(settings->user_id, country);
    for (const QVariant& entry : connections) {
      // The entries hold a typed object and not a map. An entry of another type comes back as null
      // and is skipped, as is one without bank identification.
      const auto ktz = entry.value<std::shared_ptr<DEG_KTZ_KontoverbindungZVInternational>>();
      if (!ktz || !ktz->kreditinstitutskennung()) continue;
      const DEG_Kreditinstitutskennung& kik = *ktz->kreditinstitutskennung();
      const std::optional<QString>& sub = ktz->unterkontomerkmal();
      for (const KvHBCIUPDObject::Account& a : accounts) {
        if (a->accountID != ktz->kontoDepotNummer() || a->bank_id != kik.BLZ()) continue;
        // The subaccount mark is compared only if the bank sent one. Without it, the first account
        // with the right number, bank and country is taken.
        if (sub && !sub->isEmpty() && a->subaccount_mark != sub) continue;
        if (!a->country_code || a->country_code->toLongLong() != kik.countryCode()) continue;
        a->sepa_allowed = ktz->isSEPA();
        a->bic = ktz->BIC();
        a->iban = ktz->IBAN();
        break;
      }
    }
  }
  saveUPDsAfterInterpretation_ = true;
  return true;
}

// Keeps the system ID assigned by the bank in the result and in the cached user data, creating an
// entry if the user has none yet. An HIUPA that follows then finds the ID there and carries it
// over. A segment without an ID is accepted and changes nothing.
bool KvHBCIMessageInterpreter::interpretHISYNSegmentAccountSettings(
    const ParsedSegmentDict& segment, const KvHBCIOnlineAccountSettings* settings) {
  if (segment.isEmpty()) return false;
  const std::optional<QString> systemID = textOf(segment, KV_HBCI_KEY(Sync_SystemID));
  if (!systemID) return true;
  foundSystemID_ = systemID;
  if (cache_ && settings) {
    if (const std::shared_ptr<KvHBCIUPDObject> upd = cachedUPD(settings)) {
      upd->setSystemID(systemID);
    } else if (const std::shared_ptr<KvHBCIUPDObject> fresh =
                   KvHBCIUPDObject::initWithUserID(settings->user_id)) {
      fresh->setSystemID(systemID);
      storeUPD(fresh, settings);
    }
  }
  saveUPDsAfterInterpretation_ = true;
  return true;
}

// Keeps the raw segment in any case and, if user data is cached, also fills its TAN media list.
// Without cached user data the raw segment is the whole result, and that is no failure.
bool KvHBCIMessageInterpreter::interpretHITABSegmentAccountSettings(
    const ParsedSegmentDict& segment, const KvHBCIOnlineAccountSettings* settings) {
  if (!collect(hitab_, segment)) return false;
  const std::shared_ptr<KvHBCIUPDObject> upd = cachedUPD(settings);
  if (!upd) return true;
  std::shared_ptr<KvHBCITANMedien> media = upd->tan_medien();
  if (!media) {
    media = std::make_shared<KvHBCITANMedien>();
    upd->setTan_medien(media);
  }
  // Only 0, 1 and 2 are accepted; other values leave the earlier setting untouched. The range test
  // also makes the narrowing to 32 bits lossless.
  if (const auto option = numberOf(segment, KV_HBCI_KEY(HITAB_TanEinsatzoption));
      option && *option >= 0 && *option <= 2)
    media->setTan_einsatzoption(qint32(*option));
  for (const QVariant& entry : segment.value(KV_HBCI_KEY(HITAB_TanMediumListe_Array)).toList()) {
    const QVariantMap m = entry.toMap();
    auto medium = std::make_shared<KvHBCITanMedium>();
    // Keeps a missing group apart from an empty one: none if the key is absent, a map if it is
    // there. The two lambdas below do the same for texts and numbers by way of `textOf` and
    // `numberOf`.
    auto dict = [&m](const char* key) -> std::optional<QVariantMap> {
      const auto it = m.constFind(QString::fromLatin1(key));
      return it == m.constEnd() ? std::nullopt : std::optional<QVariantMap>(it->toMap());
    };
    auto text = [&m](const char* key) { return textOf(m, QString::fromLatin1(key)); };
    auto number = [&m](const char* key) { return numberOf(m, QString::fromLatin1(key)); };
    medium->setTan_medium_klasse(text(KvHBCIKey::HITABDEG_TanMediumKlasse));
    medium->setStatus(text(KvHBCIKey::HITABDEG_Status));
    medium->setKartennummer(text(KvHBCIKey::HITABDEG_Kartennummer));
    medium->setKartenfolgenummer(text(KvHBCIKey::HITABDEG_Kartenfolgenummer));
    medium->setKartenart(number(KvHBCIKey::HITABDEG_Kartenart));
    medium->setKtv_auftraggeber(dict(KvHBCIKey::HITABDEG_Kontoverbindung_Dict));
    medium->setGueltig_ab(text(KvHBCIKey::HITABDEG_GueltigAb));
    medium->setGueltig_bis(text(KvHBCIKey::HITABDEG_GueltigBis));
    medium->setTan_listennummer(text(KvHBCIKey::HITABDEG_TanListennummer));
    medium->setBezeichnung_des_tan_mediums(text(KvHBCIKey::HITABDEG_BezeichnungDesTanMediums));
    medium->setMobiltelefonnummer_verschleiert(
        text(KvHBCIKey::HITABDEG_MobiltelefonnummerVerschleiert));
    medium->setMobiltelefonnummer(text(KvHBCIKey::HITABDEG_Mobiltelefonnummer));
    medium->setSms_abbuchungskonto(dict(KvHBCIKey::HITABDEG_SMSAbbuchungskonto_Dict));
    medium->setAnzahl_freie_tans(number(KvHBCIKey::HITABDEG_AnzahlFreieTans));
    medium->setLetzte_benutzung(text(KvHBCIKey::HITABDEG_LetzteBenutzung));
    medium->setFreigeschaltet_am(text(KvHBCIKey::HITABDEG_FreigeschaltetAm));
    media->addTanMedium(medium);
  }
  saveUPDsAfterInterpretation_ = true;
  return true;
}

// Checks a public key sent by the bank and files it in the cache. Required fields and their
// permitted values are tested before the bank is compared, so a malformed key fails the message
// even if it belongs to another bank. A well-formed key of another bank is passed over with a
// warning.
bool KvHBCIMessageInterpreter::makeKeyObjectFromHIISASegmentAccountSettings(
    const ParsedSegmentDict& segment, const KvHBCIOnlineAccountSettings* settings) {
  if (segment.isEmpty()) return false;
  const QVariantMap name = segment.value(KV_HBCI_KEY(HIISA_SchluesselnameDict)).toMap();
  const QVariantMap pub = segment.value(KV_HBCI_KEY(HIISA_OeffentlicherSchluesselDict)).toMap();
  const auto [country, bank] = bankOf(name, settings);
  const std::optional<QString> user = textOf(name, KV_HBCI_KEY(DEG_SchluesselnameBenutzerkennung));
  const std::optional<QString> kind = textOf(name, KV_HBCI_KEY(DEG_SchluesselnameSchluesselart));
  const std::optional<qint64> number =
      numberOf(name, KV_HBCI_KEY(DEG_SchluesselnameSchluesselnummer));
  const std::optional<qint64> version =
      numberOf(name, KV_HBCI_KEY(DEG_SchluesselnameSchluesselversion));
  const std::optional<qint64> purpose =
      numberOf(pub, KV_HBCI_KEY(DEG_OeffentlicherSchluessel_Verwendungszweck));
  const std::optional<qint64> mode =
      numberOf(pub, KV_HBCI_KEY(DEG_OeffentlicherSchluessel_Operationsmodus));
  const std::optional<qint64> procedure =
      numberOf(pub, KV_HBCI_KEY(DEG_OeffentlicherSchluessel_VerfahrenBenutzer));
  const auto modulus = pub.constFind(KV_HBCI_KEY(DEG_OeffentlicherSchluessel_WertFuerModulus));
  const std::optional<qint64> modulusID =
      numberOf(pub, KV_HBCI_KEY(DEG_OeffentlicherSchluessel_BezeichnerFuerModulus));
  const auto exponent = pub.constFind(KV_HBCI_KEY(DEG_OeffentlicherSchluessel_WertFuerExponent));
  const std::optional<qint64> exponentID =
      numberOf(pub, KV_HBCI_KEY(DEG_OeffentlicherSchluessel_BezeichnerFuerExponent));
  if (!country || !bank || !user || !kind || !number || !version || !purpose || !mode ||
      !procedure || modulus == pub.constEnd() || !modulusID || exponent == pub.constEnd() ||
      !exponentID)
    return false;
  // The procedure and the two identifiers must have exactly one value, the purpose may be 5 or 6,
  // and the mode must be in this list. A mode of 1, for instance, rejects the segment.
  static const QList<qint64> kModes{2, 16, 17, 18, 19, 999};
  if ((*purpose != 5 && *purpose != 6) || !kModes.contains(*mode) || *procedure != 10 ||
      *modulusID != 12 || *exponentID != 13)
    return false;
  if (settings && !isSettingsBank(*settings, country, bank)) {
    qWarning().noquote()
        << QStringLiteral("Interpreter: public key of bank %1-%2 passed over").arg(*country, *bank);
    return true;
  }
  auto key = std::make_shared<KvHBCIKeyObject>();
  key->setCountry_code(country->toLongLong());
  key->setBank_id(*bank);
  key->setUser_id(*user);
  key->setKey_kind(*kind);
  key->setKey_number(*number);
  key->setKey_version(*version);
  key->setPurpose_of_use(qint32(*purpose));
  key->setOperationmode(qint32(*mode));
  // The constant equals the received value, since anything but 10 was turned away above.
  key->setUser_mode(10);
  key->setModulus(modulus->toByteArray());
  key->setExponent(exponent->toByteArray());
  const QVariantMap certificate = segment.value(KV_HBCI_KEY(HIISA_ZertifikatDict)).toMap();
  if (!certificate.isEmpty()) {
    const qint64 type = certificate.value(KV_HBCI_KEY(DEG_ZertifikatTyp)).toLongLong();
    // A certificate without a type reads as 0 and is refused here too. As the key has not been
    // filed yet, a refusal leaves the cache unchanged.
    if (type < 1 || type > 3) return false;
    key->setCertificate_type(qint32(type));
    key->setCertificate(certificate.value(KV_HBCI_KEY(DEG_ZertifikatInhalt)).toByteArray());
  }
  // Without settings there is no context to file the key under; it has then been checked and the
  // segment still counts as understood.
  if (settings && cache_) cache_->addNewPublicKeyForContextKey(key, settings->context_key);
  return true;
}
