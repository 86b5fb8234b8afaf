/*
 * Describes what the bank lets a customer alter in an existing standing order, and within which
 * schedule. The constructor fills the values from the dictionary, and each of them can then be
 * replaced through its setter. Setters only change this object: they neither write back to the
 * dictionary nor check one value against another.
 */
#pragma once

#include "KvHBCIParameterObject.h"

// The bank's parameters of a change of a SEPA standing order (every field writable) (HKCDN).
class KvHBCIParameterObjectHKCDN : public KvHBCIParameterObject {
 public:
  KvHBCIParameterObjectHKCDN(const std::optional<QVariantMap>& parameterDict,
                             quint32 segmentVersion);

  // Returns a reference into this object, as the other optional getters do, so it must not outlive
  // the object, and a later setter call shows through it.
  const std::optional<qint64>& anzahlTerminierterAenderungen() const {
    return anzahlTerminierterAenderungen_;
  }
  // Passing std::nullopt clears the number again, back to the state without a dictionary.
  void setAnzahlTerminierterAenderungen(const std::optional<qint64>& value) {
    anzahlTerminierterAenderungen_ = value;
  }
  const std::optional<qint64>& minimaleVorlaufzeit() const { return minimaleVorlaufzeit_; }
  // Not compared with the longest lead time, so a caller that sets both has to keep them in order
  // itself.
  void setMinimaleVorlaufzeit(const std::optional<qint64>& value) { minimaleVorlaufzeit_ = value; }
  const std::optional<qint64>& maximaleVorlaufzeit() const { return maximaleVorlaufzeit_; }
  void setMaximaleVorlaufzeit(const std::optional<qint64>& value) { maximaleVorlaufzeit_ = value; }
  // Concerns the payee's account; the payee's name has its own flag, creditorAenderbar, and the
  // two are set independently.
  bool creditorAccountAgentAenderbar() const { return creditorAccountAgentAenderbar_; }
  void setCreditorAccountAgentAenderbar(bool value) { creditorAccountAgentAenderbar_ = value; }
  bool creditorAenderbar() const { return creditorAenderbar_; }
  void setCreditorAenderbar(bool value) { creditorAenderbar_ = value; }
  bool remittanceInformationeAenderbar() const { return remittanceInformationeAenderbar_; }
  void setRemittanceInformationeAenderbar(bool value) { remittanceInformationeAenderbar_ = value; }
  bool instructedAmountAenderbar() const { return instructedAmountAenderbar_; }
  void setInstructedAmountAenderbar(bool value) { instructedAmountAenderbar_ = value; }
  bool erstesAusfuehrungsdatumAenderbar() const { return erstesAusfuehrungsdatumAenderbar_; }
  void setErstesAusfuehrungsdatumAenderbar(bool value) {
    erstesAusfuehrungsdatumAenderbar_ = value;
  }
  bool zeiteinheitAenderbar() const { return zeiteinheitAenderbar_; }
  void setZeiteinheitAenderbar(bool value) { zeiteinheitAenderbar_ = value; }
  bool turnusAenderbar() const { return turnusAenderbar_; }
  void setTurnusAenderbar(bool value) { turnusAenderbar_ = value; }
  bool ausfuehrungstagAenderbar() const { return ausfuehrungstagAenderbar_; }
  void setAusfuehrungstagAenderbar(bool value) { ausfuehrungstagAenderbar_ = value; }
  bool letztesAusfuehrungsdatumAenderbar() const { return letztesAusfuehrungsdatumAenderbar_; }
  void setLetztesAusfuehrungsdatumAenderbar(bool value) {
    letztesAusfuehrungsdatumAenderbar_ = value;
  }
  // An empty optional and an optional holding an empty list are different states; check for the
  // value first, then for its entries.
  const std::optional<QStringList>& turnusInMonaten() const { return turnusInMonaten_; }
  void setTurnusInMonaten(const std::optional<QStringList>& value) { turnusInMonaten_ = value; }
  const std::optional<QStringList>& turnusInWochen() const { return turnusInWochen_; }
  void setTurnusInWochen(const std::optional<QStringList>& value) { turnusInWochen_ = value; }
  // Belongs to the monthly rhythm, as ausfuehrungstageProWoche belongs to the weekly one; the
  // class does not tie these lists to turnusInMonaten or turnusInWochen.
  const std::optional<QStringList>& ausfuehrungstageProMonat() const {
    return ausfuehrungstageProMonat_;
  }
  void setAusfuehrungstageProMonat(const std::optional<QStringList>& value) {
    ausfuehrungstageProMonat_ = value;
  }
  const std::optional<QStringList>& ausfuehrungstageProWoche() const {
    return ausfuehrungstageProWoche_;
  }
  void setAusfuehrungstageProWoche(const std::optional<QStringList>& value) {
    ausfuehrungstageProWoche_ = value;
  }

 private:
  // Like the lead times below, empty until a dictionary or a setter supplies a value, which keeps
  // "not known" apart from 0.
  std::optional<qint64> anzahlTerminierterAenderungen_;
  std::optional<qint64> minimaleVorlaufzeit_;
  std::optional<qint64> maximaleVorlaufzeit_;
  // All the change flags start as false, so a field is treated as fixed unless the dictionary or a
  // setter says otherwise.
  bool creditorAccountAgentAenderbar_ = false;
  bool creditorAenderbar_ = false;
  bool remittanceInformationeAenderbar_ = false;
  bool instructedAmountAenderbar_ = false;
  bool erstesAusfuehrungsdatumAenderbar_ = false;
  bool zeiteinheitAenderbar_ = false;
  bool turnusAenderbar_ = false;
  bool ausfuehrungstagAenderbar_ = false;
  bool letztesAusfuehrungsdatumAenderbar_ = false;
  // The entries remain text, so compare them as strings or convert them at the place of use.
  std::optional<QStringList> turnusInMonaten_;
  std::optional<QStringList> turnusInWochen_;
  std::optional<QStringList> ausfuehrungstageProMonat_;
  std::optional<QStringList> ausfuehrungstageProWoche_;
};
