#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

class DEG_Betrag;
class DEG_KTV_Kontoverbindung;

// One scheduled transfer of the bank's list (HITUB answer): accounts, amount, text key, purpose,
// names and execution date. Names and purpose lines are kept as display text (converted from the
// DTAUS repertoire). A value holder filled by the answer parser and read by the dialog; one
// thread.
class KvHBCI_ResultObject_HITUB {
 public:
  KvHBCI_ResultObject_HITUB() = default;
  virtual ~KvHBCI_ResultObject_HITUB() = default;

  const std::shared_ptr<const DEG_KTV_Kontoverbindung>& kontoverbindungAuftraggeber() const {
    return auftraggeber_;
  }
  void setKontoverbindungAuftraggeber(std::shared_ptr<const DEG_KTV_Kontoverbindung> ktv) {
    auftraggeber_ = std::move(ktv);
  }
  const std::shared_ptr<const DEG_KTV_Kontoverbindung>& kontoverbindungEmpfaenger() const {
    return empfaenger_;
  }
  void setKontoverbindungEmpfaenger(std::shared_ptr<const DEG_KTV_Kontoverbindung> ktv) {
    empfaenger_ = std::move(ktv);
  }
  const std::shared_ptr<const DEG_Betrag>& betrag() const { return betrag_; }
  void setBetrag(std::shared_ptr<const DEG_Betrag> betrag) { betrag_ = std::move(betrag); }
  const std::optional<QString>& textschluessel() const { return textschluessel_; }
  void setTextschluessel(const std::optional<QString>& v) { textschluessel_ = v; }
  const std::optional<QString>& textschluesselergaenzung() const {
    return textschluesselergaenzung_;
  }
  void setTextschluesselergaenzung(const std::optional<QString>& v) {
    textschluesselergaenzung_ = v;
  }
  const std::optional<QString>& auftragsidentifikation() const { return auftragsidentifikation_; }
  void setAuftragsidentifikation(const std::optional<QString>& v) { auftragsidentifikation_ = v; }
  const std::optional<QString>& ausfuehrungsdatum() const { return ausfuehrungsdatum_; }
  void setAusfuehrungsdatum(const std::optional<QString>& v) { ausfuehrungsdatum_ = v; }
  // Each line converted to display text; none keeps the current value.
  const std::optional<QStringList>& verwendungszweck() const { return verwendungszweck_; }
  void setVerwendungszweck(const std::optional<QStringList>& lines);
  // Converted to display text; none keeps the current value.
  const std::optional<QString>& nameEmpfaenger1() const { return nameEmpfaenger1_; }
  void setNameEmpfaenger1(const std::optional<QString>& name);
  const std::optional<QString>& nameEmpfaenger2() const { return nameEmpfaenger2_; }
  void setNameEmpfaenger2(const std::optional<QString>& name);

 private:
  std::shared_ptr<const DEG_KTV_Kontoverbindung> auftraggeber_;
  std::shared_ptr<const DEG_KTV_Kontoverbindung> empfaenger_;
  std::shared_ptr<const DEG_Betrag> betrag_;
  std::optional<QString> textschluessel_;
  std::optional<QString> textschluesselergaenzung_;
  std::optional<QString> auftragsidentifikation_;
  std::optional<QString> ausfuehrungsdatum_;
  std::optional<QStringList> verwendungszweck_;
  std::optional<QString> nameEmpfaenger1_;
  std::optional<QString> nameEmpfaenger2_;
};
