/*
 * Turns one TAN medium record into texts, compares two records and moves them in and out of a
 * keyed archive. The same sixteen optional fields are walked in description(), isEqualTo(),
 * encodeWithCoder() and registerArchiveClass(), so a new field has to be added in those four
 * places or it is lost in one of them. An unset field stays distinct from an empty one throughout:
 * it prints no line, gets no archive key and is decoded as unset again.
 */
#include "KvHBCITanMedium.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "PropertyListDescription.h"

namespace {

const QStringList kText{QStringLiteral("NSString")};
const QStringList kNumber{QStringLiteral("NSNumber")};
// Classes accepted for the two dictionary fields: the dictionary itself and the property-list
// values that may be nested in it.
const QStringList kPlain{QStringLiteral("NSDictionary"), QStringLiteral("NSArray"),
                         QStringLiteral("NSString"),     QStringLiteral("NSNumber"),
                         QStringLiteral("NSData"),       QStringLiteral("NSDate")};

QString propertyText(const QVariant& value) {
  return kvp::PropertyListDescription::describe(value);
}

}  // namespace

QString KvHBCITanMedium::displayName() const {
  QString name = bezeichnung_des_tan_mediums_.value_or(QString());
  // The masked number wins when both are set: "Handy" with "***123" and "0170123" gives "Handy -
  // ***123". Both branches are members, so the reference binds to the field without a copy.
  const std::optional<QString>& number =
      mobiltelefonnummer_verschleiert_ ? mobiltelefonnummer_verschleiert_ : mobiltelefonnummer_;
  if (number) {
    if (!name.isEmpty()) name += QStringLiteral(" - ");
    name += *number;
  }
  return name;
}

QString KvHBCITanMedium::description() const {
  QString text = QStringLiteral("Tan Medium");
  auto line = [&text](const char* label, const QVariant& value) {
    // Label and value go into one arg() call, so a "%1" or "%2" inside a value the bank sent is
    // not taken for a placeholder.
    text += QStringLiteral("\n   %1: %2").arg(QString::fromUtf8(label), propertyText(value));
  };
  auto s = [&line](const char* label, const std::optional<QString>& v) {
    if (v) line(label, *v);
  };
  // Tests whether the number is present, not whether it is zero, so a count of 0 still gets its
  // line.
  auto n = [&line](const char* label, const std::optional<qint64>& v) {
    if (v) line(label, *v);
  };
  auto d = [&line](const char* label, const std::optional<QVariantMap>& v) {
    if (v) line(label, *v);
  };
  s("Klasse", tan_medium_klasse_);
  s("Status", status_);
  s("Kartennummer", kartennummer_);
  s("Kartenfolgenummer", kartenfolgenummer_);
  n("Kartenart", kartenart_);
  d("Kontoverbindung Auftraggeber", ktv_auftraggeber_);
  s("G\u00fcltig ab", gueltig_ab_);
  s("G\u00fcltig bis", gueltig_bis_);
  s("Tan-Listennummer", tan_listennummer_);
  s("Bezeichnung des TAN-Mediums", bezeichnung_des_tan_mediums_);
  s("Mobiltelefonnummer verschleiert", mobiltelefonnummer_verschleiert_);
  s("Mobiltelefonnummer", mobiltelefonnummer_);
  d("SMS Abbuchungskonto", sms_abbuchungskonto_);
  n("Anzahl freie TANs", anzahl_freie_tans_);
  s("Letzte Benutzung", letzte_benutzung_);
  s("Freigeschaltet am", freigeschaltet_am_);
  return text;
}

// Compares the optionals themselves, so an absent text differs from a present but empty one. The
// two dictionaries are compared by their contents.
bool KvHBCITanMedium::isEqualTo(const KvHBCITanMedium& o) const {
  return tan_medium_klasse_ == o.tan_medium_klasse_ && status_ == o.status_ &&
         kartennummer_ == o.kartennummer_ && kartenfolgenummer_ == o.kartenfolgenummer_ &&
         kartenart_ == o.kartenart_ && ktv_auftraggeber_ == o.ktv_auftraggeber_ &&
         gueltig_ab_ == o.gueltig_ab_ && gueltig_bis_ == o.gueltig_bis_ &&
         tan_listennummer_ == o.tan_listennummer_ &&
         bezeichnung_des_tan_mediums_ == o.bezeichnung_des_tan_mediums_ &&
         mobiltelefonnummer_verschleiert_ == o.mobiltelefonnummer_verschleiert_ &&
         mobiltelefonnummer_ == o.mobiltelefonnummer_ &&
         sms_abbuchungskonto_ == o.sms_abbuchungskonto_ &&
         anzahl_freie_tans_ == o.anzahl_freie_tans_ && letzte_benutzung_ == o.letzte_benutzung_ &&
         freigeschaltet_am_ == o.freigeschaltet_am_;
}

// The first name is the one registerArchiveClass() registers a factory for, so the two must change
// together.
QStringList KvHBCITanMedium::archiveClassChain() const {
  return {QStringLiteral("KvHBCITanMedium"), QStringLiteral("NSObject")};
}

void KvHBCITanMedium::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  auto put = [&coder](const char* key, const auto& value) {
    // Writes the bare value without its optional wrapper, and no key for an unset field. The
    // generic parameter lets one helper serve texts, numbers and dictionaries.
    if (value) coder.encodeObject(QVariant::fromValue(*value), QString::fromLatin1(key));
  };
  // These keys are the stored format and are repeated as literals in the decoder below. A key
  // renamed in one place only would make the field come back unset.
  put("tan_medium_klasse", tan_medium_klasse_);
  put("status", status_);
  put("kartennummer", kartennummer_);
  put("kartenfolgenummer", kartenfolgenummer_);
  put("kartenart", kartenart_);
  put("ktv_auftraggeber", ktv_auftraggeber_);
  put("gueltig_ab", gueltig_ab_);
  put("gueltig_bis", gueltig_bis_);
  put("tan_listennummer", tan_listennummer_);
  put("bezeichnung_des_tan_mediums", bezeichnung_des_tan_mediums_);
  put("mobiltelefonnummer_verschleiert", mobiltelefonnummer_verschleiert_);
  put("mobiltelefonnummer", mobiltelefonnummer_);
  put("sms_abbuchungskonto", sms_abbuchungskonto_);
  put("anzahl_freie_tans", anzahl_freie_tans_);
  put("letzte_benutzung", letzte_benutzung_);
  put("freigeschaltet_am", freigeschaltet_am_);
}

void KvHBCITanMedium::registerArchiveClass(kvp::KeyedUnarchiver& coder) {
  coder.registerClass(
      QStringLiteral("KvHBCITanMedium"), [](kvp::KeyedUnarchiver& c) -> kvp::ArchivableObject {
        // The lambda stands inside a static member function, so it may fill the private fields
        // directly.
        auto m = std::make_shared<KvHBCITanMedium>();
        auto text = [&c](const char* key) -> std::optional<QString> {
          const QVariant v = c.decodeObjectForKey(QString::fromLatin1(key), kText);
          // An invalid variant means there is no value to take, which keeps the field unset
          // instead of making it an empty text.
          return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        };
        auto number = [&c](const char* key) -> std::optional<qint64> {
          const QVariant v = c.decodeObjectForKey(QString::fromLatin1(key), kNumber);
          return v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
        };
        auto dict = [&c](const char* key) -> std::optional<QVariantMap> {
          const QVariant v = c.decodeObjectForKey(QString::fromLatin1(key), kPlain);
          if (!v.isValid()) return std::nullopt;
          // kPlain has to admit arrays, texts and numbers for the nested values, so one of those
          // could also arrive as the outer value. The type test rejects that, since toMap() would
          // quietly turn such a value into an empty map.
          if (v.metaType().id() != QMetaType::QVariantMap) {
            c.failWithReason(
                QStringLiteral("\"%1\" is no dictionary").arg(QString::fromLatin1(key)));
            return std::nullopt;
          }
          return v.toMap();
        };
        m->tan_medium_klasse_ = text("tan_medium_klasse");
        m->status_ = text("status");
        m->kartennummer_ = text("kartennummer");
        m->kartenfolgenummer_ = text("kartenfolgenummer");
        m->kartenart_ = number("kartenart");
        m->ktv_auftraggeber_ = dict("ktv_auftraggeber");
        m->gueltig_ab_ = text("gueltig_ab");
        m->gueltig_bis_ = text("gueltig_bis");
        m->tan_listennummer_ = text("tan_listennummer");
        m->bezeichnung_des_tan_mediums_ = text("bezeichnung_des_tan_mediums");
        m->mobiltelefonnummer_verschleiert_ = text("mobiltelefonnummer_verschleiert");
        m->mobiltelefonnummer_ = text("mobiltelefonnummer");
        m->sms_abbuchungskonto_ = dict("sms_abbuchungskonto");
        m->anzahl_freie_tans_ = number("anzahl_freie_tans");
        m->letzte_benutzung_ = text("letzte_benutzung");
        m->freigeschaltet_am_ = text("freigeschaltet_am");
        // Decoding runs through all fields and looks at the failure state once here. One bad field
        // therefore discards the whole medium instead of leaving it half filled.
        if (c.hasFailed()) return nullptr;
        return m;
      });
}
