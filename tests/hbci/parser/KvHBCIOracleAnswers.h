/*
 * Loads recorded bank answers with their reference dumps, parses the same bytes with
 * KvHBCIMessageParser and turns the parse into flat text maps that a test can compare with the
 * dump. OracleAnswer::all() reads the file pairs, parseOracleAnswer() gives the segment
 * dictionaries, and flattenSegments() makes one map per segment. For each segment flattenParsed()
 * descends through maps and lists and passes types it does not know to flattenObject(). The two
 * sides name their paths differently, so segmentPaths() links a segment number to its path in the
 * dump. The flatten functions only add to the map or list the caller passes in.
 */
#pragma once

// The answers hbci4java generated and parsed (tests/hbci/parser/oracle, written by make_oracle.py),
// with its dump of each, and our parse of the same bytes, both flattened to path=value maps.
#include "DEG_Betrag.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "DEG_KTZ_KontoverbindungZVInternational.h"
#include "KvHBCI_ResultObject_HIDAB.h"
#include "ParseResult.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct OracleAnswer {
  QString name;         // file name without ".fints": "<message type>-<hbci version>-<draw>"
  int hbciVersion = 0;  // 220 or 300
  QByteArray bytes;     // the framed PIN/TAN answer
  QMap<QString, QString> dump;  // hbci4java's element paths and values (ISO 8859-1, hex decoded)

  // KV_TEST_DATA_DIR must be defined by the build as a string literal, since it is joined to the
  // rest at compile time.
  static QString oracleDir() { return QStringLiteral(KV_TEST_DATA_DIR "/oracle/answers"); }

  // Answers come sorted by file name, so runs are repeatable. A missing or empty folder gives an
  // empty list and no error, and an answer whose .fints or .dump cannot be opened is left out
  // silently; a test that only loops over the result should also check how many it saw.
  static QList<OracleAnswer> all(const QString& folder = oracleDir()) {
    QList<OracleAnswer> result;
    const QDir dir(folder);
    for (const QString& file :
         dir.entryList({QStringLiteral("*.fints")}, QDir::Files, QDir::Name)) {
      OracleAnswer a;
      a.name = file.chopped(6);
      // The second part between dashes: "CustomMsgRes-300-scenario_sepa" gives 300. Text that is
      // no number gives 0.
      a.hbciVersion = a.name.section(QLatin1Char('-'), 1, 1).toInt();
      QFile f(dir.filePath(file));
      if (!f.open(QIODevice::ReadOnly)) continue;
      a.bytes = f.readAll();
      QFile d(dir.filePath(a.name + QStringLiteral(".dump")));
      if (!d.open(QIODevice::ReadOnly)) continue;
      for (const QByteArray& line : d.readAll().split('\n')) {
        // Splits at the first '=', so a value may contain more of them: "a=b=c" is path "a" with
        // value "b=c". Lines without one, such as the empty piece after the last newline, are
        // skipped.
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        QByteArray value = line.mid(eq + 1);
        // The hex form lets a value hold bytes that would break the line format: "hex:410a"
        // becomes an A and a line break.
        if (value.startsWith("hex:")) value = QByteArray::fromHex(value.mid(4));
        a.dump.insert(QString::fromLatin1(line.left(eq)), QString::fromLatin1(value));
      }
      result.append(a);
    }
    return result;
  }

  // Segment number -> hbci4java's path of that segment ("GVRes.SaldoRes7",
  // "BPD.Params_2.SaldoPar7").
  QMap<qint64, QString> segmentPaths() const {
    QMap<qint64, QString> paths;
    static const QString seq = QStringLiteral(".SegHead.seq");
    for (auto it = dump.cbegin(); it != dump.cend(); ++it) {
      // A key "GVRes.SaldoRes7.SegHead.seq" with value 5 gives the entry 5 -> "GVRes.SaldoRes7".
      // If two paths carry the same number, the later one in key order wins.
      if (it.key().endsWith(seq) && !it.key().startsWith(QLatin1String("CryptedRes.")))
        paths.insert(it.value().toLongLong(), it.key().chopped(seq.size()));
    }
    return paths;
  }
};

inline void flattenParsed(const QVariant& value, const QString& path, QMap<QString, QString>& out);

// The answer objects by their fields, as the dictionaries would hold them.
inline void flattenBank(const std::shared_ptr<const DEG_Kreditinstitutskennung>& kik,
                        const QString& path, QMap<QString, QString>& out) {
  if (!kik) return;
  out.insert(path + QStringLiteral(".Land"), QString::number(kik->countryCode()));
  if (!kik->BLZ().isEmpty()) out.insert(path + QStringLiteral(".Code"), kik->BLZ());
}

inline void flattenOptional(const std::optional<QString>& v, const QString& path,
                            QMap<QString, QString>& out) {
  // Absent and empty both leave no entry, so the flat map cannot tell them apart.
  if (v && !v->isEmpty()) out.insert(path, *v);
}

// Returns true when the type was handled, even if nothing was written, and false when the caller
// has to write its placeholder.
inline bool flattenObject(const QVariant& value, const QString& path, QMap<QString, QString>& out) {
  using KTZ = std::shared_ptr<DEG_KTZ_KontoverbindungZVInternational>;
  // The stored type is compared exactly, because a QVariant holds a shared_ptr under the very type
  // it was filled with.
  if (value.metaType() == QMetaType::fromType<KTZ>()) {
    const KTZ ktz = value.value<KTZ>();
    if (!ktz) return true;
    out.insert(path + QStringLiteral(".isSEPA"),
               ktz->isSEPA() ? QStringLiteral("1") : QStringLiteral("0"));
    flattenOptional(ktz->IBAN(), path + QStringLiteral(".IBAN"), out);
    flattenOptional(ktz->BIC(), path + QStringLiteral(".BIC"), out);
    flattenOptional(ktz->kontoDepotNummer(), path + QStringLiteral(".kontoDepotNummer"), out);
    flattenOptional(ktz->unterkontomerkmal(), path + QStringLiteral(".unterkontomerkmal"), out);
    flattenBank(ktz->kreditinstitutskennung(), path + QStringLiteral(".kreditinstitutskennung"),
                out);
    return true;
  }
  std::shared_ptr<const KvHBCI_ResultObject_HITUB> order;
  // An HIDAB object is stored under its own pointer type and would not match the HITUB test, so
  // each type is tested. Both end up in one HITUB pointer, and the code below reads only what that
  // class offers.
  if (value.metaType() == QMetaType::fromType<std::shared_ptr<KvHBCI_ResultObject_HITUB>>())
    order = value.value<std::shared_ptr<KvHBCI_ResultObject_HITUB>>();
  if (value.metaType() == QMetaType::fromType<std::shared_ptr<KvHBCI_ResultObject_HIDAB>>())
    order = value.value<std::shared_ptr<KvHBCI_ResultObject_HIDAB>>();
  // Reached with no order for a foreign type, and also for a null pointer of the two order types;
  // either is then shown as "<object>".
  if (!order) return false;
  // A missing account writes nothing. A present one writes its number even when that is empty,
  // unlike the optional fields.
  auto account = [&](const std::shared_ptr<const DEG_KTV_Kontoverbindung>& ktv,
                     const QString& name) {
    if (!ktv) return;
    out.insert(path + name + QStringLiteral(".kontonummer"), ktv->kontonummer());
    if (!ktv->unterkontomerkmal().isEmpty())
      out.insert(path + name + QStringLiteral(".unterkontomerkmal"), ktv->unterkontomerkmal());
    flattenBank(ktv->kreditinstitutskennung(),
                path + name + QStringLiteral(".kreditinstitutskennung"), out);
  };
  account(order->kontoverbindungAuftraggeber(), QStringLiteral(".auftraggeber"));
  account(order->kontoverbindungEmpfaenger(), QStringLiteral(".empfaenger"));
  if (order->betrag()) {
    flattenOptional(order->betrag()->betrag(), path + QStringLiteral(".betrag.wert"), out);
    flattenOptional(order->betrag()->waehrung(), path + QStringLiteral(".betrag.waehrung"), out);
  }
  flattenOptional(order->nameEmpfaenger1(), path + QStringLiteral(".nameEmpfaenger1"), out);
  flattenOptional(order->nameEmpfaenger2(), path + QStringLiteral(".nameEmpfaenger2"), out);
  flattenOptional(order->textschluessel(), path + QStringLiteral(".textschluessel"), out);
  flattenOptional(order->textschluesselergaenzung(),
                  path + QStringLiteral(".textschluesselergaenzung"), out);
  flattenOptional(order->auftragsidentifikation(), path + QStringLiteral(".auftragsidentifikation"),
                  out);
  flattenOptional(order->ausfuehrungsdatum(), path + QStringLiteral(".ausfuehrungsdatum"), out);
  const QStringList lines = order->verwendungszweck().value_or(QStringList());
  // Empty lines are kept, so the index in the path stays the line's position in the list.
  for (qsizetype i = 0; i < lines.size(); ++i)
    out.insert(path + QStringLiteral(".verwendungszweck[%1]").arg(i), lines.at(i));
  return true;
}

// Our parse as path=value: sub-dictionaries joined with '.', list entries as "[i]"; numbers in
// decimal, yes/no as "1"/"0", byte buffers as ISO 8859-1 text; the answer objects above by their
// fields, others as "<object>".
inline void flattenParsed(const QVariant& value, const QString& path, QMap<QString, QString>& out) {
  switch (value.typeId()) {
    case QMetaType::QVariantMap: {
      // Keys at the top level get no leading dot: a Segmentkopf holding Segmentnummer 5 becomes
      // "Segmentkopf.Segmentnummer" = "5". An empty map or list leaves no entry.
      const QVariantMap map = value.toMap();
      for (auto it = map.cbegin(); it != map.cend(); ++it)
        flattenParsed(it.value(), path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key(),
                      out);
      return;
    }
    case QMetaType::QVariantList: {
      const QVariantList list = value.toList();
      for (qsizetype i = 0; i < list.size(); ++i)
        flattenParsed(list.at(i), path + QStringLiteral("[%1]").arg(i), out);
      return;
    }
    case QMetaType::QStringList: {
      const QStringList list = value.toStringList();
      for (qsizetype i = 0; i < list.size(); ++i)
        out.insert(path + QStringLiteral("[%1]").arg(i), list.at(i));
      return;
    }
    case QMetaType::QByteArray:
      // The dump is decoded as ISO 8859-1 too, one character per byte, so binary values compare
      // equal on both sides.
      out.insert(path, QString::fromLatin1(value.toByteArray()));
      return;
    // Needs its own case because toString() would give "true" or "false".
    case QMetaType::Bool:
      out.insert(path, value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
      return;
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
      out.insert(path, value.toString());
      return;
    default:
      if (!flattenObject(value, path, out)) out.insert(path, QStringLiteral("<object>"));
  }
}

// Our parse of an answer, or the abort's reason in `why`.
inline std::optional<QList<ParsedSegmentDict>> parseOracleAnswer(const QByteArray& bytes,
                                                                 QString* why) {
  KvHBCIMessageParser parser;
  std::shared_ptr<KvHBCIError> error;
  auto segments = parser.parseMessagesError(bytes, &error);
  // The title holds the abort's reason, also of an abort inside the encrypted-data segment.
  if (error && why) *why = error->title();
  return segments;
}

// Every segment of a parse in walk order, those inside HNVSD after it, flattened.
inline void flattenSegments(const QList<ParsedSegmentDict>& segments,
                            QList<QMap<QString, QString>>& out) {
  for (const ParsedSegmentDict& s : segments) {
    QMap<QString, QString> flat;
    ParsedSegmentDict own = s;
    // Removed from a copy, leaving the input whole. Otherwise the inner segments would appear
    // twice: as long paths inside the HNVSD map and as maps of their own.
    own.remove(QStringLiteral("CryptedSegments_Array"));
    flattenParsed(own, QString(), flat);
    out.append(flat);
    const QVariant nested = s.value(QStringLiteral("CryptedSegments_Array"));
    if (nested.isValid()) {
      QList<ParsedSegmentDict> inner;
      for (const QVariant& v : nested.toList()) inner.append(v.toMap());
      // The HNVSD map was appended before this call, so its inner segments follow it directly and
      // the closing outer segment comes after them.
      flattenSegments(inner, out);
    }
  }
}
