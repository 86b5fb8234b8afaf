/*
 * Checks a domestic transfer's fields and gathers the faults in one collector instead of stopping
 * at the first. validValues requires valid job parameters, then runs checkTransferFields on the
 * object itself and passes the collector on to the caller's slot. The bank's limits are read from
 * the parameter object, whose concrete class is found at run time.
 */
#include "KvHBCI_HKUEB_JobValues.h"

#include "KvHBCIDeclarations.h"
#include "KvHBCIError.h"
#include "KvHBCIParameterObjectHKDAE.h"
#include "KvHBCIParameterObjectHKTUA.h"
#include "KvHBCIParameterObjectHKTUE.h"
#include "KvHBCIParameterObjectHKUEB.h"

namespace {

// Both members stay unset when the parameter class is not recognised.
struct TransferLimits {
  std::optional<qint64> maxLines;
  std::optional<QStringList> textKeys;
};

// The purpose-line limit and text keys of every parameter class of the domestic transfers.
TransferLimits limitsOf(const KvHBCIParameterObject* parameters) {
  // A null pointer fails each cast and so ends at the empty limits below.
  if (const auto* p = dynamic_cast<const KvHBCIParameterObjectHKUEB*>(parameters))
    return {p->maxAnzahlVerwendungszweckzeilen(), p->zulaessigeTextschluessel()};
  if (const auto* p = dynamic_cast<const KvHBCIParameterObjectHKDAE*>(parameters))
    return {p->maxAnzahlVerwendungszweckzeilen(), p->zulaessigeTextschluessel()};
  if (const auto* p = dynamic_cast<const KvHBCIParameterObjectHKTUE*>(parameters))
    return {p->maxAnzahlVerwendungszweckzeilen(), p->zulaessigeTextschluessel()};
  if (const auto* p = dynamic_cast<const KvHBCIParameterObjectHKTUA*>(parameters))
    return {p->maxAnzahlVerwendungszweckzeilen(), p->zulaessigeTextschluessel()};
  // Unset limits are strict, not permissive: one purpose line already exceeds the limit and no
  // text key is accepted. A further transfer parameter class needs its own branch above.
  return {};
}

QString joined(const QString& field, const QString& message) {
  return QStringLiteral("%1 %2").arg(field, message);
}

void addSubError(KvHBCIError& collector, const QString& title,
                 const QString& description = QString()) {
  collector.addSubError(KvHBCIError::errorWithTitleDescription(title, description));
}

}  // namespace

bool KvHBCI_HKUEB_JobValues::validValues(KvHBCIErrorPtr* errorSlot) const {
  // Without valid parameters the field checks do not run, so the caller sees no field faults from
  // this call.
  if (!validParameters(errorSlot)) return false;
  const KvHBCIErrorPtr collector = makeCollector();
  checkTransferFields(*this, jobParameters.get(), *collector);
  return handOn(collector, errorSlot);
}

void KvHBCI_HKUEB_JobValues::checkTransferFields(const KvHBCIDomesticTransferValues& v,
                                                 const KvHBCIParameterObject* parameters,
                                                 KvHBCIError& collector) {
  const QString name = localized("_HBCI_NAME_OF_PAYEE");
  const QString account = localized("_HBCI_ACCOUNT_OF_PAYEE");
  const QString bankCode = localized("_BANK_ID");
  const QString purpose = localized("_REASON_FOR_TRANSFER");
  const QString textKey = localized("_HBCI_TEXTKEY");

  // The results are ignored on purpose: a failed check does not keep the later fields from being
  // tested.
  isNullOrEmpty(v.empfaengerName1, name, collector);
  isDTAUSString(v.empfaengerName1, name, collector);
  // The second name is optional, so it is tested only when it has content.
  if (v.empfaengerName2 && !v.empfaengerName2->isEmpty())
    isDTAUSString(v.empfaengerName2, name, collector);

  isNullOrEmpty(v.empfaengerKontonummer, account, collector);
  isNumeric(v.empfaengerKontonummer, account, collector);

  // The presence test comes first because the size is read through the optional. A code of 7
  // characters gets the length sub-error here and still goes through the digit check below.
  if (!isNullOrEmpty(v.empfaengerBLZ, bankCode, collector) && v.empfaengerBLZ->size() != 8)
    addSubError(collector, joined(bankCode, invalidLengthErrorMsg()),
                localized("_GERMAN_BANK_CODE_LENGTH"));
  isNumeric(v.empfaengerBLZ, bankCode, collector);

  isNullOrEmpty(v.betrag, localized("_AMOUNT"), collector);
  isNullOrEmpty(v.waehrung, localized("_CURRENCY"), collector);

  if (!v.empfaengerLandeskennung)
    addSubError(collector, invalidValueErrorTitle(),
                withArguments(localized("_HBCI_COUNTRY_CODE"), {invalidLengthErrorMsg()}));

  // With no parameter object, or one of another class, both limits are unset.
  const TransferLimits limits = limitsOf(parameters);
  if (v.verwendungszweckArray) {
    // The purpose group holds no more lines than it has positions, whatever the bank allows.
    const qsizetype positions =
        static_cast<qsizetype>(KvHBCIDeclarations::verwendungszweck().elements.size());
    // An unset limit counts as 0: an empty list passes, a single line fails. With a bank limit of
    // 2, three lines give one length sub-error, even if they exceed the positions too.
    if (v.verwendungszweckArray->size() > limits.maxLines.value_or(0) ||
        v.verwendungszweckArray->size() > positions)
      addSubError(collector, joined(purpose, invalidLengthErrorMsg()));
    for (const QString& line : *v.verwendungszweckArray) {
      // The first line that fails ends the loop; later lines are not tested.
      if (!isDTAUSString(line, purpose, collector)) break;
    }
  }

  isNullOrEmpty(v.textschluessel, textKey, collector);
  // The key must be present and in the bank's list; an absent list rejects every key. The presence
  // test must stay first, as the key is dereferenced last.
  if (!v.textschluessel || !limits.textKeys || !limits.textKeys->contains(*v.textschluessel))
    addSubError(collector, joined(textKey, localized("_VALUE_HAS_INVALID_VALUE")));
}
