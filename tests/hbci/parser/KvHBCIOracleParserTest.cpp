// Our parser against hbci4java on the answers hbci4java generated from drawn values.
#include "KvDTAUSConversion.h"
#include "KvHBCIOracleAnswers.h"
#include "KvHBCIOracleFieldTable.h"
#include "SepaPainMessage.h"
#include "StandInPain.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <iostream>

namespace {

// Both fixture tests walk OracleAnswer::all() with a pain factory and a DTAUS conversion
// installed. SetUp installs them before each test and TearDown puts null back, so neither object
// stays installed for tests outside the fixture, such as the finding at the end.
class KvHBCIOracleParser : public ::testing::Test {
 protected:
  void SetUp() override {
    SepaPainMessageFactory::install(std::make_shared<StandInPainFactory>());
    KvDTAUSConversion::install(std::make_shared<UmlautConversion>());
  }
  void TearDown() override {
    SepaPainMessageFactory::install(nullptr);
    KvDTAUSConversion::install(nullptr);
  }
  // The banking-formats converter in short: the DTAUS repertoire writes the umlauts as [ \\ ] ~.
  static QString dtausUmlauts(const QString& text) {
    // None of the four letters written is itself one of the characters replaced, so the order of
    // the calls does not matter: "M]LLER" becomes "MÜLLER" and "STRA~E" becomes "STRAßE".
    QString out = text;
    out.replace(QLatin1Char('['), QChar(0xC4)).replace(QLatin1Char('\\'), QChar(0xD6));
    out.replace(QLatin1Char(']'), QChar(0xDC)).replace(QLatin1Char('~'), QChar(0xDF));
    return out;
  }
  // SetUp may name this class although it is defined further down, because member function bodies
  // are compiled with the whole class known.
  class UmlautConversion : public KvDTAUSConversion {
   public:
    QString fromDTAUS(const QString& text) const override { return dtausUmlauts(text); }
  };
};

TEST_F(KvHBCIOracleParser, EveryAnswerParses) {
  const QList<OracleAnswer> answers = OracleAnswer::all();
  // Without a lower bound, an empty answer list would let the loop below pass without parsing
  // anything.
  ASSERT_GE(answers.size(), 10);
  const bool print = qEnvironmentVariableIsSet("KV_ORACLE_PRINT");
  for (const OracleAnswer& a : answers) {
    QString why;
    const auto segments = parseOracleAnswer(a.bytes, &why);
    EXPECT_TRUE(segments) << a.name.toStdString() << ": " << why.toStdString();
    // A failed EXPECT does not end the test, so an answer without segments must be skipped before
    // it is dereferenced; the answers after it are still tried.
    if (!segments || !print) continue;
    QList<QMap<QString, QString>> flat;
    flattenSegments(*segments, flat);
    std::cout << "== " << a.name.toStdString() << "\n";
    for (const auto& seg : flat) {
      for (auto it = seg.cbegin(); it != seg.cend(); ++it)
        std::cout << it.key().toStdString() << "=" << it.value().toUtf8().toStdString() << "\n";
      std::cout << "--\n";
    }
  }
}

// Brings both spellings of an amount to one text, so that no floating-point rounding enters the
// comparison. "0012,50" and "12.5" both give "12.5", "12," gives "12", and "000" keeps its last
// zero and gives "0".
QString canonicalAmount(QString text) {
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  QString whole = text.section(QLatin1Char('.'), 0, 0);
  QString fraction = text.section(QLatin1Char('.'), 1);
  while (whole.size() > 1 && whole.startsWith(QLatin1Char('0'))) whole.remove(0, 1);
  while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
  return fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
}

// The two sides are not interchangeable: apart from amounts, numbers and plain text, theirs is
// converted to the form ours must already have.
bool sameValue(OracleConv conv, const QString& ours, const QString& theirs) {
  switch (conv) {
    case OracleConv::Text:
    case OracleConv::Joined:
      return ours == theirs;
    case OracleConv::Cleaned:
      return ours == QString(theirs.trimmed()).remove(QLatin1Char(' '));
    case OracleConv::Int: {
      bool a = false;
      bool b = false;
      // Both conversions run before a and b are tested. Without the flags, two texts that are not
      // numbers would both convert to 0 and count as equal.
      return ours.toLongLong(&a) == theirs.toLongLong(&b) && a && b;
    }
    case OracleConv::Date:
      // The length check demands the full dashed form, so "2024-01-31" matches "20240131" while an
      // empty value on both sides does not match.
      return theirs.size() == 10 && ours == QString(theirs).remove(QLatin1Char('-'));
    case OracleConv::Time:
      return theirs.size() == 8 && ours == QString(theirs).remove(QLatin1Char(':'));
    case OracleConv::Amount:
      return canonicalAmount(ours) == canonicalAmount(theirs);
    case OracleConv::Country:
      // The answers carry Germany only; hbci4java names countries by their ISO letters.
      return theirs == QLatin1String("DE") && ours == QLatin1String("280");
    case OracleConv::YesNo:
      return (ours == QLatin1String("1") && theirs == QLatin1String("J")) ||
             (ours == QLatin1String("0") && theirs == QLatin1String("N"));
  }
  return false;
}

// The values of a pattern's keys, by their repetition indices; the keys found are added to `used`.
using Indexed = QMap<QList<int>, QString>;

// A pattern is a literal key in which "[#]" stands for any index. Pattern "A[#].B" finds key
// "A[2].B" and files its value under the index list {2}; a pattern without "[#]" files its single
// hit under the empty list.
Indexed collectOurs(const QMap<QString, QString>& flat, const QString& pattern,
                    QSet<QString>& used) {
  QString rx = QRegularExpression::escape(pattern);
  // The placeholder is searched for in its escaped form, because escape() has already put a
  // backslash before each of its three characters.
  rx.replace(QStringLiteral("\\[\\#\\]"), QStringLiteral("\\[(\\d+)\\]"));
  const QRegularExpression re(QLatin1Char('^') + rx + QLatin1Char('$'));
  Indexed out;
  for (auto it = flat.cbegin(); it != flat.cend(); ++it) {
    const QRegularExpressionMatch m = re.match(it.key());
    if (!m.hasMatch()) continue;
    QList<int> index;
    for (int i = 1; i <= re.captureCount(); ++i) index.append(m.captured(i).toInt());
    out.insert(index, it.value());
    used.insert(it.key());
  }
  return out;
}

// The counterpart of collectOurs for dotted paths, where a trailing "#" marks a part that may
// repeat. Such a part matches with or without a "_n" suffix: "A#.b" finds "A.b" as index 0 and
// "A_2.b" as index 1, which brings the one-based suffixes to the same zero-based lists that ours
// uses.
Indexed collectTheirs(const QMap<QString, QString>& dump, const QString& prefix,
                      const QString& pattern, QSet<QString>& used) {
  QStringList parts;
  for (const QString& part : pattern.split(QLatin1Char('.'))) {
    if (part.endsWith(QLatin1Char('#')))
      parts.append(QRegularExpression::escape(part.chopped(1)) + QStringLiteral("(?:_(\\d+))?"));
    else
      parts.append(QRegularExpression::escape(part));
  }
  const QRegularExpression re(QLatin1Char('^') +
                              QRegularExpression::escape(prefix + QLatin1Char('.')) +
                              parts.join(QStringLiteral("\\.")) + QLatin1Char('$'));
  Indexed out;
  // QMap keeps its keys sorted, so all keys with this prefix lie together and the loop can stop at
  // the first one without it. The dot in the expression then drops siblings such as prefix "S"
  // meeting "S_2.b".
  for (auto it = dump.lowerBound(prefix); it != dump.cend() && it.key().startsWith(prefix); ++it) {
    const QRegularExpressionMatch m = re.match(it.key());
    if (!m.hasMatch()) continue;
    QList<int> index;
    for (int i = 1; i <= re.captureCount(); ++i)
      index.append(m.captured(i).isEmpty() ? 0 : m.captured(i).toInt() - 1);
    out.insert(index, it.value());
    used.insert(it.key());
  }
  return out;
}

// Every element of every answer segment that the table names has the value hbci4java read, and
// every such element hbci4java read is there. What the table does not name is listed at the end.
TEST_F(KvHBCIOracleParser, SegmentsAgreeWithHbci4java) {
  const QList<OracleAnswer> answers = OracleAnswer::all();
  ASSERT_GE(answers.size(), 10);
  // Sets, because the same segment version turns up in several answers and should be listed once.
  QSet<QString> notInTable;
  QSet<QString> oursUncovered;
  QSet<QString> theirsUncovered;
  int compared = 0;
  for (const OracleAnswer& a : answers) {
    const auto segments = parseOracleAnswer(a.bytes, nullptr);
    ASSERT_TRUE(segments) << a.name.toStdString();
    QList<QMap<QString, QString>> flatSegments;
    flattenSegments(*segments, flatSegments);
    const QMap<qint64, QString> paths = a.segmentPaths();
    for (const QMap<QString, QString>& flat : flatSegments) {
      const QString code = flat.value(QStringLiteral("Segmentkopf.Segmentkennung"));
      const int version = flat.value(QStringLiteral("Segmentkopf.Segmentversion")).toInt();
      const qint64 number = flat.value(QStringLiteral("Segmentkopf.Segmentnummer")).toLongLong();
      const QString what =
          QStringLiteral("%1 v%2 (hbci %3)").arg(code).arg(version).arg(a.hbciVersion);
      // value() gives an empty string for a number without a path, which sends the segment to the
      // list instead of the comparison.
      const QString prefix = paths.value(number);
      if (prefix.isEmpty()) {
        notInTable.insert(what + QStringLiteral(": frame segment, no hbci4java segment"));
        continue;
      }
      QSet<QString> oursUsed;
      QSet<QString> theirsUsed;
      bool any = false;
      for (const OracleFieldMap& row : kOracleFieldTable) {
        if (code != QLatin1String(row.code) || version < row.minVersion || version > row.maxVersion)
          continue;
        // A row with hbciVersion 0 applies to answers of every version.
        if (row.hbciVersion != 0 && row.hbciVersion != a.hbciVersion) continue;
        any = true;
        Indexed ours = collectOurs(flat, QString::fromLatin1(row.ours), oursUsed);
        const Indexed theirs =
            collectTheirs(a.dump, prefix, QString::fromLatin1(row.theirs), theirsUsed);
        // The pieces are joined in index order under the empty index list, where a path pattern
        // without "#" files its value: "AB" at {0} and "CD" at {1} become "ABCD" at {}. An empty
        // map stays empty, so an element missing on both sides is not compared.
        if (row.conv == OracleConv::Joined && !ours.isEmpty()) {
          QString joined;
          for (const QString& v : std::as_const(ours)) joined += v;
          ours = Indexed{{QList<int>(), joined}};
        }
        const QString where =
            QStringLiteral("%1 in %2: %3 / %4")
                .arg(what, a.name, QString::fromLatin1(row.ours), QString::fromLatin1(row.theirs));
        // The union of both sides' indices makes an element that only one side has fail as
        // "(absent)" instead of going unnoticed.
        QSet<QList<int>> keys;
        for (auto it = ours.cbegin(); it != ours.cend(); ++it) keys.insert(it.key());
        for (auto it = theirs.cbegin(); it != theirs.cend(); ++it) keys.insert(it.key());
        for (const QList<int>& k : std::as_const(keys)) {
          ++compared;
          EXPECT_TRUE(ours.contains(k) && theirs.contains(k) &&
                      sameValue(row.conv, ours.value(k), theirs.value(k)))
              << where.toStdString() << " index "
              << QVariant(QVariantList(k.cbegin(), k.cend())).toString().toStdString() << ": ours "
              << (ours.contains(k) ? ours.value(k).toUtf8().toStdString() : "(absent)")
              << ", hbci4java "
              << (theirs.contains(k) ? theirs.value(k).toUtf8().toStdString() : "(absent)");
        }
      }
      if (!any) notInTable.insert(what);
      for (auto it = flat.cbegin(); it != flat.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("Segmentkopf.")) ||
            it.key().startsWith(QLatin1Char('-')))
          continue;
        // Indices are folded to "[#]", so a key repeated ten times gives one line in the list.
        if (!oursUsed.contains(it.key()))
          oursUncovered.insert(
              what + QStringLiteral(": ") +
              QString(it.key()).replace(QRegularExpression(QStringLiteral("\\[\\d+\\]")),
                                        QStringLiteral("[#]")));
      }
      // The dot belongs to the search prefix here, as no expression follows that would sort out
      // siblings with a "_n" suffix.
      for (auto it = a.dump.lowerBound(prefix + QLatin1Char('.'));
           it != a.dump.cend() && it.key().startsWith(prefix + QLatin1Char('.')); ++it) {
        if (it.key().contains(QLatin1String(".SegHead.")) || theirsUsed.contains(it.key()))
          continue;
        theirsUncovered.insert(
            what + QStringLiteral(": ") +
            it.key()
                .mid(prefix.size() + 1)
                .replace(QRegularExpression(QStringLiteral("_\\d+")), QStringLiteral("#")));
      }
    }
  }
  // A row that finds nothing on either side compares nothing and fails nothing, so this bound is
  // what notices when patterns or paths stop matching on a large scale.
  EXPECT_GT(compared, 1000);
  // QSet has no fixed order; sorting makes the output of two runs comparable.
  auto print = [](const char* title, const QSet<QString>& set) {
    QStringList list = set.values();
    list.sort();
    std::cout << title << " (" << list.size() << "):\n";
    for (const QString& s : list) std::cout << "  " << s.toUtf8().toStdString() << "\n";
  };
  print("Segments not in the table", notInTable);
  print("Our keys the table does not name", oursUncovered);
  if (qEnvironmentVariableIsSet("KV_ORACLE_PRINT"))
    print("hbci4java paths the table does not name", theirsUncovered);
}

}  // namespace

namespace {

// Found by the oracle: a procedure whose last element (the number of active TAN media) is empty
// and followed by another procedure made the next procedure start at the empty element.
TEST(KvHBCIOracleFindings, EmptyNumberOfTanMediaBetweenTwoProcedures) {
  // Each procedure takes 22 elements here. The first ends in "1::", so its 22nd is empty and "944"
  // must open the second, whose own 22nd is the 3.
  const ParseResult r = ParseResult::of(
      "HITANS:4:5:3+1+1+1+J:N:0:942:2:MTAN2:::mobile TAN:6:1:SMS:2048::J:1:0:N:0:2:N:J:00:1::"
      "944:2:SECUREGO:::SecureGo:6:1:TAN:2048::J:2:0:N:0:0:N:N:00:2:3'");
  ASSERT_TRUE(r.segments) << r.reason.toStdString();
  const QVariantList procedures = r.first().value("TAN_VerfahrensParameter_Array").toList();
  ASSERT_EQ(procedures.size(), 2);
  // The empty element must leave its key out altogether, not store an empty text or 0.
  EXPECT_FALSE(procedures.at(0).toMap().contains("TAN_AnzahlUnterstuetzterAktiverTANMedien"));
  EXPECT_EQ(procedures.at(1).toMap().value("TAN_SicherheitsfunktionKodiert").toString(),
            QStringLiteral("944"));
  EXPECT_EQ(procedures.at(1).toMap().value("TAN_AnzahlUnterstuetzterAktiverTANMedien").toLongLong(),
            3);
}

}  // namespace
