#pragma once

#include "KeyedArchivable.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

namespace kvp {
class KeyedUnarchiver;
}

// One TAN medium of a bank's TAN-media answer (HITAB): a TAN generator, a mobile phone or a TAN
// list with its state. Every field is optional (absent when the bank did not send it) and is
// archived under its own field name. A plain value; not thread-safe.
class KvHBCITanMedium : public kvp::KeyedArchivable {
 public:
  KvHBCITanMedium() = default;

#define KV_TAN_MEDIUM_FIELD(Type, name, Setter)               \
  const std::optional<Type>& name() const { return name##_; } \
  void Setter(const std::optional<Type>& value) { name##_ = value; }
  KV_TAN_MEDIUM_FIELD(QString, tan_medium_klasse, setTan_medium_klasse)
  KV_TAN_MEDIUM_FIELD(QString, status, setStatus)
  KV_TAN_MEDIUM_FIELD(QString, kartennummer, setKartennummer)
  KV_TAN_MEDIUM_FIELD(QString, kartenfolgenummer, setKartenfolgenummer)
  KV_TAN_MEDIUM_FIELD(qint64, kartenart, setKartenart)
  KV_TAN_MEDIUM_FIELD(QVariantMap, ktv_auftraggeber, setKtv_auftraggeber)
  KV_TAN_MEDIUM_FIELD(QString, gueltig_ab, setGueltig_ab)
  KV_TAN_MEDIUM_FIELD(QString, gueltig_bis, setGueltig_bis)
  KV_TAN_MEDIUM_FIELD(QString, tan_listennummer, setTan_listennummer)
  KV_TAN_MEDIUM_FIELD(QString, bezeichnung_des_tan_mediums, setBezeichnung_des_tan_mediums)
  KV_TAN_MEDIUM_FIELD(QString, mobiltelefonnummer_verschleiert, setMobiltelefonnummer_verschleiert)
  KV_TAN_MEDIUM_FIELD(QString, mobiltelefonnummer, setMobiltelefonnummer)
  KV_TAN_MEDIUM_FIELD(QVariantMap, sms_abbuchungskonto, setSms_abbuchungskonto)
  KV_TAN_MEDIUM_FIELD(qint64, anzahl_freie_tans, setAnzahl_freie_tans)
  KV_TAN_MEDIUM_FIELD(QString, letzte_benutzung, setLetzte_benutzung)
  KV_TAN_MEDIUM_FIELD(QString, freigeschaltet_am, setFreigeschaltet_am)
#undef KV_TAN_MEDIUM_FIELD

  // The medium's name, then the masked mobile number (or else the plain one), joined by " - "
  // only when both give text; empty when there is neither.
  QString displayName() const;
  // "Tan Medium" and one line per field that is set.
  QString description() const;
  // True when every field is equal (absent equals only absent).
  bool isEqualTo(const KvHBCITanMedium& other) const;

  QStringList archiveClassChain() const override;
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override;
  // Lets `coder` make media of archives it reads (class "KvHBCITanMedium").
  static void registerArchiveClass(kvp::KeyedUnarchiver& coder);

 private:
  std::optional<QString> tan_medium_klasse_;
  std::optional<QString> status_;
  std::optional<QString> kartennummer_;
  std::optional<QString> kartenfolgenummer_;
  std::optional<qint64> kartenart_;
  std::optional<QVariantMap> ktv_auftraggeber_;
  std::optional<QString> gueltig_ab_;
  std::optional<QString> gueltig_bis_;
  std::optional<QString> tan_listennummer_;
  std::optional<QString> bezeichnung_des_tan_mediums_;
  std::optional<QString> mobiltelefonnummer_verschleiert_;
  std::optional<QString> mobiltelefonnummer_;
  std::optional<QVariantMap> sms_abbuchungskonto_;
  std::optional<qint64> anzahl_freie_tans_;
  std::optional<QString> letzte_benutzung_;
  std::optional<QString> freigeschaltet_am_;
};
