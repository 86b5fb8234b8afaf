#pragma once

#include "Decimal.h"
#include "KeyedArchivable.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

namespace kvp {
class KeyedUnarchiver;
}

// One credit-card transaction of a DKKKU answer, made from the parsed transaction dictionary.
// Dates stay the bank's FinTS date texts; amounts are signed (negative for debits). Null texts
// and absent values mean "not set". A plain value; not thread-safe.
class KvHBCIDKKKUTransaction : public kvp::KeyedArchivable {
 public:
  KvHBCIDKKKUTransaction() = default;

  // A new record from one entry of KvHBCIKey::DIKKU_UmsaetzeArray; none when the entry lacks the
  // receipt date, the booking date, a readable booked amount or its currency.
  static std::shared_ptr<KvHBCIDKKKUTransaction> createDkkkuTransactionFromDict(
      const QVariantMap& dict);

  const QString& belegdatum() const { return belegdatum_; }
  void setBelegdatum(const QString& v) { belegdatum_ = v; }
  const QString& buchungsdatum() const { return buchungsdatum_; }
  void setBuchungsdatum(const QString& v) { buchungsdatum_ = v; }
  const QString& wertstellungsdatum() const { return wertstellungsdatum_; }
  void setWertstellungsdatum(const QString& v) { wertstellungsdatum_ = v; }
  const std::optional<kvp::Decimal>& originalBetrag() const { return originalBetrag_; }
  void setOriginalBetrag(const std::optional<kvp::Decimal>& v) { originalBetrag_ = v; }
  const QString& originalBetragWaehrung() const { return originalBetragWaehrung_; }
  void setOriginalBetragWaehrung(const QString& v) { originalBetragWaehrung_ = v; }
  float umrechnungskurs() const { return umrechnungskurs_; }
  void setUmrechnungskurs(float v) { umrechnungskurs_ = v; }
  const std::optional<kvp::Decimal>& buchungsBetrag() const { return buchungsBetrag_; }
  void setBuchungsBetrag(const std::optional<kvp::Decimal>& v) { buchungsBetrag_ = v; }
  const QString& buchungsBetragWaehrung() const { return buchungsBetragWaehrung_; }
  void setBuchungsBetragWaehrung(const QString& v) { buchungsBetragWaehrung_ = v; }
  const QString& umsatzGetaetigtVon() const { return umsatzGetaetigtVon_; }
  void setUmsatzGetaetigtVon(const QString& v) { umsatzGetaetigtVon_ = v; }
  const std::optional<QStringList>& transaktionsbeschreibungen() const {
    return transaktionsbeschreibungen_;
  }
  void setTransaktionsbeschreibungen(const std::optional<QStringList>& v) {
    transaktionsbeschreibungen_ = v;
  }
  const QString& laenderkennzeichen() const { return laenderkennzeichen_; }
  void setLaenderkennzeichen(const QString& v) { laenderkennzeichen_ = v; }
  bool umsatzAbgerechnet() const { return umsatzAbgerechnet_; }
  void setUmsatzAbgerechnet(bool v) { umsatzAbgerechnet_ = v; }
  const QString& buchungsreferenz() const { return buchungsreferenz_; }
  void setBuchungsreferenz(const QString& v) { buchungsreferenz_ = v; }
  const QString& gebuehrenschluessel() const { return gebuehrenschluessel_; }
  void setGebuehrenschluessel(const QString& v) { gebuehrenschluessel_ = v; }
  const QString& abrechnungskennzeichen() const { return abrechnungskennzeichen_; }
  void setAbrechnungskennzeichen(const QString& v) { abrechnungskennzeichen_ = v; }
  const QString& umsatzGAABAREntgeldBuchungsreferenz() const {
    return umsatzGAABAREntgeldBuchungsreferenz_;
  }
  void setUmsatzGAABAREntgeldBuchungsreferenz(const QString& v) {
    umsatzGAABAREntgeldBuchungsreferenz_ = v;
  }
  const QString& umsatzAEEBuchungsreferenz() const { return umsatzAEEBuchungsreferenz_; }
  void setUmsatzAEEBuchungsreferenz(const QString& v) { umsatzAEEBuchungsreferenz_ = v; }
  const std::optional<QVariantMap>& originalDKKUImportDict() const {
    return originalDKKUImportDict_;
  }
  void setOriginalDKKUImportDict(const std::optional<QVariantMap>& v) {
    originalDKKUImportDict_ = v;
  }
  const QByteArray& data() const { return data_; }
  void setData(const QByteArray& v) { data_ = v; }

  // The description lines joined by one blank; empty without lines.
  QString title() const;
  const QString& sort_date() const { return buchungsdatum_; }

  // Compares amounts, dates, currencies, references and descriptions; NO for none.
  bool isEqualToDKKKUTransaction(const KvHBCIDKKKUTransaction* other) const;
  // A one-line debug text.
  QString description() const;

  QStringList archiveClassChain() const override;
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override;
  // Lets `coder` make records of archives it reads.
  static void registerArchiveClass(kvp::KeyedUnarchiver& coder);

 private:
  QString belegdatum_;
  QString buchungsdatum_;
  QString wertstellungsdatum_;
  std::optional<kvp::Decimal> originalBetrag_;
  QString originalBetragWaehrung_;
  float umrechnungskurs_ = 1.0f;
  std::optional<kvp::Decimal> buchungsBetrag_;
  QString buchungsBetragWaehrung_;
  QString umsatzGetaetigtVon_;
  std::optional<QStringList> transaktionsbeschreibungen_;
  QString laenderkennzeichen_;
  bool umsatzAbgerechnet_ = false;
  QString buchungsreferenz_;
  QString gebuehrenschluessel_;
  QString abrechnungskennzeichen_;
  QString umsatzGAABAREntgeldBuchungsreferenz_;
  QString umsatzAEEBuchungsreferenz_;
  std::optional<QVariantMap> originalDKKUImportDict_;
  QByteArray data_;
};
