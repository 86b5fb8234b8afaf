/*
 * Compares the exact bytes that HBCI segments and data element groups produce with literals:
 * escaping, binary elements, trimming of trailing empty elements, conversion to ISO 8859-1 and the
 * masking of PIN and TAN. Segment cases build a KvHBCILayout and pass it through written(), which
 * wraps it in a LayoutSegment with a fixed head and returns its data(). Group cases call data()
 * and log() on the group itself, and a secret appears in the bytes after revealSecrets() has
 * worked on a buffer made by data(). Several tests change one object between two comparisons, so
 * the order of their lines matters.
 */
#include "DEG_BenutzerdefinierteSignatur.h"
#include "DEG_Hashalgorithmus.h"
#include "DEG_Kreditinstitutskennung.h"
#include "DEG_Schluesselname.h"
#include "DEG_SicherheitsDatumUhrzeit.h"
#include "DEG_Sicherheitsidentifikation.h"
#include "DEG_Sicherheitsprofil.h"
#include "DEG_Signaturalgorithmus.h"
#include "DEG_Verschluesselungsalgorithmus.h"
#include "KvHBCILayout.h"
#include "KvHBCISegment.h"
#include "KvHBCIWireWriter.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace {

// A segment that writes whatever layout the test gives it.
class LayoutSegment : public KvHBCISegment {
 public:
  // Number 3 and version 1 are fixed here, so with the code "HKXXX" the expected texts all begin
  // "HKXXX:3:1" and differ in their elements alone.
  LayoutSegment(const QString& code, KvHBCILayout layout)
      : KvHBCISegment(code), layout_(std::move(layout)) {
    setSegmentNumber(3);
    setSegmentVersion(1);
  }

 protected:
  // Hands out a copy of the stored layout, so one segment can be serialised and afterwards asked
  // for hasUnencodableText(), as the euro case does.
  std::optional<KvHBCILayout> layout() const override { return layout_; }

 private:
  KvHBCILayout layout_;
};

QByteArray written(KvHBCILayout layout) {
  return LayoutSegment(QStringLiteral("HKXXX"), std::move(layout)).data();
}

TEST(KvHBCIWireSyntax, Escaping) {
  const struct {
    QString in;
    QString out;
  } rows[] = {
      {QStringLiteral("a?b"), QStringLiteral("a??b")},
      {QStringLiteral("x+y:z'w@v"), QStringLiteral("x?+y?:z?'w?@v")},
      {QStringLiteral("??"), QStringLiteral("????")},
      {QStringLiteral("?+"), QStringLiteral("???+")},
      {QStringLiteral("plain text"), QStringLiteral("plain text")},
      {QString(), QString()},
  };
  for (const auto& row : rows) {
    // QString compares null and empty as equal, so the last row shows that nothing is added to an
    // empty text, not that null stays null.
    EXPECT_EQ(KvHBCISegment::escapeString(row.in), row.out) << row.in.toStdString();
    EXPECT_EQ(HBCI_Datenelementgruppe::escapeString(row.in), row.out);
  }
  // The overload for optional text keeps "absent" apart from "empty": no value in gives no value
  // out.
  EXPECT_FALSE(KvHBCISegment::escapeString(std::optional<QString>()).has_value());
}

// The reference result comes from escapeString() followed by toLatin1(); appendEscapedLatin1() has
// to reach the same bytes in one pass.
TEST(KvHBCIWireSyntax, BlockEscapingMatchesTheSimpleRule) {
  // Texts long enough for the sixteen- and eight-at-a-time paths, specials and a wide character
  // anywhere; dense specials, and sparse ones so most blocks take the plain path.
  const QString dense = QStringLiteral("ab?+:'@\u00e9\u00ff ");
  // Five of the ten characters in the dense alphabet need escaping, against five of thirty-four
  // here.
  const QString sparse = QStringLiteral("abcdefghijklmnopqrstuvwxyz\u00e9\u00ff ?+:'@");
  // A fixed seed makes the texts the same on each run, so a failing text can be reproduced. The
  // unsigned arithmetic below wraps on overflow, which the language defines.
  unsigned seed = 18;
  // The lengths sit just below, on and just above multiples of eight, so the remainder after the
  // blocks varies: 24 is 16 + 8 with nothing left, and 25 leaves one character.
  for (int length : {0, 1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 47, 48, 63, 64, 65, 200}) {
    for (int round = 0; round < 40; ++round) {
      const QString& alphabet = round % 2 == 0 ? dense : sparse;
      QString text;
      for (int i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The index is taken from the upper bits because the low bits of such a generator repeat
        // after short periods.
        text.append(alphabet[static_cast<qsizetype>((seed >> 16) % alphabet.size())]);
      }
      QByteArray expected;
      ASSERT_TRUE(KvHBCIWireWriter::toLatin1(KvHBCIWireWriter::escapeString(text), &expected));
      // The buffer starts filled to show that the function appends and does not replace what is
      // there.
      QByteArray out("prefix");
      ASSERT_TRUE(KvHBCIWireWriter::appendEscapedLatin1(text, &out));
      EXPECT_EQ(out, "prefix" + expected) << text.toStdString();
      // An empty text has no position to overwrite, and the remainder by a length of zero would be
      // undefined.
      if (length > 0) {
        QString wide = text;
        // U+20AC has no ISO 8859-1 code. Wherever it lands, also behind blocks that could already
        // have been converted, the call must fail and leave the buffer as it was.
        wide[static_cast<qsizetype>(seed % static_cast<unsigned>(length))] = QChar(0x20AC);
        QByteArray kept("prefix");
        EXPECT_FALSE(KvHBCIWireWriter::appendEscapedLatin1(wide, &kept));
        EXPECT_EQ(kept, "prefix");
      }
    }
  }
}

TEST(KvHBCIWireSyntax, HeadBinaryAndLatin1) {
  KvHBCISegment head(QStringLiteral("HKEND"));
  head.setSegmentVersion(1);
  head.setSegmentNumber(3);
  // A segment without a layout yields its bare head, with no closing "'".
  EXPECT_EQ(head.data(), "HKEND:3:1");

  // The number between the "@" signs counts raw bytes, here 5, and the bytes follow unescaped
  // although each of them is a syntax character.
  EXPECT_EQ(written(KvHBCILayout().add(KvHBCIElement::binary(QByteArray("'+?@:", 5)))),
            QByteArray("HKXXX:3:1+@5@'+?@:'"));
  // An empty binary value is still written, as "@0@", unlike an empty element, which leaves
  // nothing behind its "+".
  EXPECT_EQ(written(KvHBCILayout().add(KvHBCIElement::binary(QByteArray()))),
            QByteArray("HKXXX:3:1+@0@'"));

  QByteArray latin;
  EXPECT_TRUE(KvHBCIWireWriter::toLatin1(QString::fromUtf8("\xc3\x86r\xc3\xb8"), &latin));
  EXPECT_EQ(latin, QByteArray("\xC6\x72\xF8"));

  // A text the wire cannot carry leaves its element empty and is reported.
  const LayoutSegment euro(QStringLiteral("HKXXX"),
                           KvHBCILayout()
                               .add(KvHBCIElement::text(QString::fromUtf8("5 \xe2\x82\xac")))
                               .add(KvHBCIElement::code(QStringLiteral("x"))));
  // The dropped text keeps its "+", so "x" stays the second element and does not move up to the
  // first place.
  EXPECT_EQ(euro.data(), "HKXXX:3:1++x'");
  EXPECT_TRUE(euro.hasUnencodableText());
  // The question is answered without a prior call of data(); both letters exist in ISO 8859-1.
  EXPECT_FALSE(LayoutSegment(QStringLiteral("HKXXX"),
                             KvHBCILayout().add(KvHBCIElement::text(QStringLiteral("Ærø"))))
                   .hasUnencodableText());
}

// Whether a trailing "+" is a separator depends on the number of "?" before it. One or three mean
// that the "+" itself is escaped and stays; two are an escaped "?", so the "+" behind them goes.
TEST(KvHBCIWireSyntax, TrimmingByteBuffers) {
  const struct {
    QByteArray in;
    QByteArray out;
  } rows[] = {
      {"HKSAL:3:5+x++", "HKSAL:3:5+x"},
      {"HKSAL:3:5+ab?+", "HKSAL:3:5+ab?+"},
      {"HKSAL:3:5+ab??+", "HKSAL:3:5+ab??"},
      {"HKSAL:3:5+ab???+", "HKSAL:3:5+ab???+"},
      {"+++", ""},
      {"", ""},
  };
  for (const auto& row : rows) {
    QByteArray buffer = row.in;
    EXPECT_EQ(KvHBCISegment::removeTrailingPlusSignsFromData(buffer), row.out) << row.in.data();
    QByteArray colons = row.in;
    colons.replace('+', ':');
    QByteArray expected = row.out;
    expected.replace('+', ':');
    EXPECT_EQ(HBCI_Datenelementgruppe::stripTrailingColonSignsFromData(colons), expected);
  }
}

TEST(KvHBCIWireSyntax, TrimmingByElements) {
  // Trimming works on elements: a binary value ending in "+" or "?" is data, not a separator.
  EXPECT_EQ(written(KvHBCILayout()
                        .add(KvHBCIElement::binary("MAC?+"))
                        .add(KvHBCIElement::empty())
                        .trimKeepingAtLeast(0)),
            "HKXXX:3:1+@5@MAC?+'");
  EXPECT_EQ(written(KvHBCILayout()
                        .add(KvHBCIElement::code(QStringLiteral("x")))
                        .add(KvHBCIElement::empty())
                        .add(KvHBCIElement::empty())
                        .trimKeepingAtLeast(0)),
            "HKXXX:3:1+x'");
  // Three elements with a minimum of two: one empty element is dropped and the other survives as
  // the closing "+".
  EXPECT_EQ(written(KvHBCILayout()
                        .add(KvHBCIElement::code(QStringLiteral("x")))
                        .add(KvHBCIElement::empty())
                        .add(KvHBCIElement::empty())
                        .trimKeepingAtLeast(2)),
            "HKXXX:3:1+x+'");
  // When nothing is left, the "+" after the head disappears as well.
  EXPECT_EQ(written(KvHBCILayout().add(KvHBCIElement::empty()).trimKeepingAtLeast(0)),
            "HKXXX:3:1'");
  EXPECT_EQ(
      written(
          KvHBCILayout().add(KvHBCIElement::text(QStringLiteral("Handy+"))).trimKeepingAtLeast(0)),
      "HKXXX:3:1+Handy?+'");
}

TEST(KvHBCIWireSyntax, SecurityGroups) {
  KvHBCISecurityProfile pinTan;
  pinTan.setTanProcessType(3);
  EXPECT_EQ(DEG_Sicherheitsprofil(pinTan).data(), "PIN:2");
  pinTan.setTanProcessType(2);
  EXPECT_EQ(DEG_Sicherheitsprofil(pinTan).data(), "PIN:1");
  KvHBCISecurityProfile ddv;
  ddv.setMethod(2);
  ddv.setMethodString(QStringLiteral("DDV"));
  EXPECT_EQ(DEG_Sicherheitsprofil(ddv).data(), "DDV:1");

  // Blanks and the line break are removed from the bank code before it is written.
  const auto kik =
      std::make_shared<DEG_Kreditinstitutskennung>(280, QStringLiteral(" 100 500 00 \n"));
  EXPECT_EQ(kik->data(), "280:10050000");
  EXPECT_EQ(DEG_Kreditinstitutskennung::cleanFromUselessChars(QString()), QString());

  // The data carries placeholders of the escaped lengths; the secrets are written over them only
  // in the bytes that are sent.
  const auto revealed = [](const DEG_BenutzerdefinierteSignatur& deg) {
    // The placeholders have the same length as the escaped secrets, so revealSecrets() can
    // overwrite them in place. The buffer must come from data() of the same group.
    QByteArray data = deg.data();
    EXPECT_TRUE(deg.revealSecrets(data)) << data.toHex().constData();
    return data;
  };
  DEG_BenutzerdefinierteSignatur signature(kvp::SecureBuffer(u"abc"), std::nullopt);
  EXPECT_EQ(signature.data(), "\x01\x01\x01");
  EXPECT_EQ(revealed(signature), "abc");
  signature.setTAN(kvp::SecureBuffer(u"123456"));
  EXPECT_EQ(signature.data(), "\x01\x01\x01:\x02\x02\x02\x02\x02\x02");
  EXPECT_EQ(revealed(signature), "abc:123456");
  // PIN and TAN are masked alike, whatever their lengths.
  EXPECT_EQ(signature.log(), "*****:*****");
  // The five characters of the PIN need seven bytes here, as ":" and "?" are escaped.
  EXPECT_EQ(revealed(DEG_BenutzerdefinierteSignatur(kvp::SecureBuffer(u"Pa:5?"), std::nullopt)),
            "Pa?:5??");
  // A character ISO 8859-1 lacks makes the element unencodable; "é" is one byte there.
  EXPECT_EQ(revealed(DEG_BenutzerdefinierteSignatur(kvp::SecureBuffer(u"\u00e9+"), std::nullopt)),
            "\xe9?+");
  // The group's failure to encode has to reach the segment that contains it.
  EXPECT_TRUE(HNSHA_Signaturabschluss(300, QStringLiteral("ref"), std::nullopt,
                                      std::make_shared<DEG_BenutzerdefinierteSignatur>(
                                          kvp::SecureBuffer(u"\u20ac"), std::nullopt))
                  .hasUnencodableText());
  EXPECT_EQ(DEG_BenutzerdefinierteSignatur(kvp::SecureBuffer(u"Pa:5?"), std::nullopt).log(),
            "*****");
  // PINs of 5, 1 and 40 characters give the same five stars, so the log does not reveal the
  // length.
  EXPECT_EQ(DEG_BenutzerdefinierteSignatur(kvp::SecureBuffer(u"1"), std::nullopt).log(), "*****");
  EXPECT_EQ(
      DEG_BenutzerdefinierteSignatur(kvp::SecureBuffer(QString(40, QLatin1Char('x'))), std::nullopt)
          .log(),
      "*****");
  EXPECT_EQ(DEG_BenutzerdefinierteSignatur(std::nullopt, std::nullopt).data(), "");

  // A default-constructed group carries the five bytes "NOKEY". Given a profile and a null key, it
  // writes an empty binary value "@0@" instead, and setKey() replaces the bytes taken from the
  // modulus.
  DEG_Verschluesselungsalgorithmus keyless;
  EXPECT_EQ(keyless.data(), "2:2:13:@5@NOKEY:5:1");
  KvHBCIKeyObject key;
  key.setModulus(QByteArray("\x01\x02\x03", 3));
  DEG_Verschluesselungsalgorithmus withKey(&key, ddv);
  EXPECT_EQ(withKey.data(), QByteArray("2:2:13:@3@\x01\x02\x03:5:1"));
  withKey.setKey(QByteArray("KEY"));
  EXPECT_EQ(withKey.data(), "2:2:13:@3@KEY:5:1");
  EXPECT_EQ(DEG_Verschluesselungsalgorithmus(nullptr, ddv).data(), "2:2:13:@0@:5:1");

  EXPECT_EQ(DEG_Schluesselname(kik, QStringLiteral("u"), QStringLiteral("S")).data(),
            "280:10050000:u:S:0:0");
  // A null third argument ends the group in "V:3:1", whereas "S" gives "S:0:0". The colon in the
  // user name is escaped so that it does not split the field.
  EXPECT_EQ(DEG_Schluesselname(kik, QStringLiteral("u:1"), nullptr).data(),
            "280:10050000:u?:1:V:3:1");
  EXPECT_EQ(DEG_Hashalgorithmus().data(), "1:999:1");
  EXPECT_EQ(DEG_Signaturalgorithmus().data(), "6:10:16");
  DEG_Signaturalgorithmus ddvAlgorithm;
  ddvAlgorithm.setSignaturalgorithmus(1);
  ddvAlgorithm.setOperationsmodus(999);
  EXPECT_EQ(ddvAlgorithm.data(), "6:1:999");

  // The empty second field keeps its colon, so a system ID still lands in third place, as in
  // "1::sys?+1".
  EXPECT_EQ(DEG_Sicherheitsidentifikation(std::nullopt, std::nullopt).data(), "1:");
  EXPECT_EQ(DEG_Sicherheitsidentifikation(std::nullopt, QStringLiteral("sys+1")).data(),
            "1::sys?+1");
  EXPECT_EQ(DEG_Sicherheitsidentifikation(QByteArray("C+D"), std::nullopt).data(), "1:@3@C+D");

  // Hour, minute and second have one digit each to show the zero padding: 7:08:09 is written as
  // "070809".
  const QDateTime instant(QDate(2024, 2, 29), QTime(7, 8, 9), QTimeZone::utc());
  EXPECT_EQ(DEG_SicherheitsDatumUhrzeit(instant).data(), "1:20240229:070809");
}

}  // namespace
