#include "KvHBCI_HHD_UC_Challenge.h"

#include "QtPrinting.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

QString hexOf(const QList<quint8>& values) {
  QString text;
  for (const quint8 v : values) text += QString::number(v, 16).toUpper();
  return text;
}

// hbci4java renders bytes high half first without the opening; the shown order is low half
// first after "0FF".
QString shownOrderOfRender(const QString& render) {
  QString text = QStringLiteral("0FF");
  for (qsizetype i = 0; i + 1 < render.size(); i += 2) {
    text += render.at(i + 1);
    text += render.at(i);
  }
  return text;
}

bool allDigits(const QByteArray& text) {
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

QList<QByteArray> lines(const char* name) {
  QFile file(QStringLiteral(KV_TEST_DATA_DIR "/oracle/") + QLatin1String(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  QList<QByteArray> result = file.readAll().split('\n');
  while (!result.isEmpty() && result.last().isEmpty()) result.removeLast();
  return result;
}

}  // namespace

TEST(KvHBCI_HHD_UC_Challenge, PublishedExamples) {
  struct Case {
    QByteArray challenge;
    QString code;
    quint8 xorValue, luhn;
    QByteArray start;
    QList<quint8> controls;
    QList<QByteArray> elements;
  };
  const Case cases[] = {
      {"030870117840111012345678900512,00",
       "0 F F 8 1 4 8 1 0 7 1 4 8 1 0 F 1 A 4 1 3 2 3 3 3 4 3 5 3 6 3 7 3 8 3 9 3 0 3 5 4 1 3 2 3 "
       "C 2 0 3 0 3 2 9",
       2,
       9,
       "1784011",
       {0x01},
       {"1234567890", "12,00"}},
      {"21071784011101234567890",
       "0 F F 1 1 4 0 7 1 4 8 1 0 F 1 A 1 1 3 2 3 3 3 4 3 5 3 6 3 7 3 8 3 9 3 0 3 B 7",
       11,
       7,
       "1784011",
       {},
       {"1234567890"}},
      // Checked against hbci4java: data elements of letters.
      {"0308701178401110DE123456780512,00",
       "0FF814810714810F1A444541323334353637383541323C20303A7",
       10,
       7,
       "1784011",
       {0x01},
       {"DE12345678", "12,00"}},
      {"2107178401110DE12345678",
       "0FF1140714810F1A14454132333435363738335",
       3,
       5,
       "1784011",
       {},
       {"DE12345678"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.challenge.toStdString());
    const KvHBCI_HHD_UC_Challenge challenge(c.challenge);
    QString expected = c.code;
    expected.remove(QLatin1Char(' '));
    EXPECT_EQ(hexOf(challenge.HHD_UC_data()), expected);
    EXPECT_EQ(challenge.xorChecksum(), c.xorValue);
    EXPECT_EQ(challenge.luhnChecksum(), c.luhn);
    EXPECT_EQ(challenge.checksumByte(), quint8(c.xorValue * 16 + c.luhn));
    EXPECT_EQ(challenge.startcode(), c.start);
    EXPECT_EQ(challenge.controlBytes(), c.controls);
    EXPECT_EQ(challenge.dataElements(), c.elements);
  }
  const KvHBCI_HHD_UC_Challenge first(QByteArray("030870117840111012345678900512,00"));
  EXPECT_EQ(first.HHD_UC_data().size(), 53);
  EXPECT_EQ(first.base16ByteString()->left(12), QStringLiteral("0 F F 8 1 4 "));
  EXPECT_EQ(first.base10ByteString()->left(14), QStringLiteral("0 15 15 8 1 4 "));
}

TEST(KvHBCI_HHD_UC_Challenge, PartsAndConversions) {
  // An even start code gets no 15; a chain of control bytes ends with the first without bit 7.
  const KvHBCI_HHD_UC_Challenge chain(QByteArray("009838201031"));
  EXPECT_EQ(chain.controlBytes(), (QList<quint8>{0x82, 0x01}));
  EXPECT_EQ(chain.startcode(), QByteArray("031"));
  // Without control bytes a 20-character element has the length byte 0x14.
  const QByteArray twenty = "123456789012345678AB";
  const QByteArray text =
      "026"
      "02"
      "12"
      "20" +
      twenty;
  const KvHBCI_HHD_UC_Challenge plain(text);
  ASSERT_EQ(plain.dataElements(), QList<QByteArray>{twenty});
  // 0 F F, LC, LS, start code "21" → 1 2: the length byte follows at index 9.
  ASSERT_GT(plain.HHD_UC_data().size(), 11);
  EXPECT_EQ(plain.HHD_UC_data().at(9), 4);
  EXPECT_EQ(plain.HHD_UC_data().at(10), 1);
  EXPECT_EQ(hexOf(KvHBCI_HHD_UC_Challenge(QByteArray("0040212")).HHD_UC_data()),
            QStringLiteral("0FF30102115"));
  EXPECT_EQ(hexOf(KvHBCI_HHD_UC_Challenge(QByteArray("00503123")).HHD_UC_data()),
            QStringLiteral("0FF402021F399"));

  const int luhn[] = {0, 2, 4, 6, 8, 1, 3, 5, 7, 9};
  for (int h = 0; h < 10; ++h) EXPECT_EQ(KvHBCI_HHD_UC_Challenge::luhnConversion(h), luhn[h]);
  EXPECT_EQ(KvHBCI_HHD_UC_Challenge::luhnConversion(15), 3);
  EXPECT_EQ(KvHBCI_HHD_UC_Challenge::hexCharToNumber('a'), 10);
  EXPECT_EQ(KvHBCI_HHD_UC_Challenge::hexCharToNumber('F'), 15);
  EXPECT_EQ(KvHBCI_HHD_UC_Challenge::hexCharToNumber('7'), 7);

  const KvHBCI_HHD_UC_Challenge none(std::nullopt);
  EXPECT_TRUE(none.HHD_UC_data().isEmpty());
  EXPECT_FALSE(none.xorChecksum());
  EXPECT_FALSE(none.base10ByteString());
}

// hbci4java's reading of 2,000 seeded challenges (oracle/make_challenges.py, FlickerOracle.java):
// the parts always, the whole code where no data element is all digits (hbci4java packs those).
// Where a 2-digit LC's three first digits announce more than the text holds, hbci4java may still
// take them as a 3-digit LC and read past the end; rows whose LC it read that way are left out.
TEST(KvHBCI_HHD_UC_Challenge, AgreesWithHbci4java) {
  const QList<QByteArray> challenges = lines("challenges.txt");
  const QList<QByteArray> answers = lines("flicker_answers.txt");
  ASSERT_EQ(challenges.size(), 2000);
  ASSERT_EQ(answers.size(), challenges.size());
  int codes = 0;
  int parts = 0;
  for (qsizetype i = 0; i < challenges.size(); ++i) {
    SCOPED_TRACE(challenges[i].toStdString());
    const QList<QByteArray> fields = answers[i].split('\t');
    ASSERT_EQ(fields.size(), 8);
    const int lc = fields[1].toInt();
    if (lc + 3 != challenges[i].size() && lc + 2 != challenges[i].size()) continue;
    ++parts;
    const KvHBCI_HHD_UC_Challenge challenge(challenges[i]);
    EXPECT_EQ(challenge.startcode(), fields[3]);
    QStringList controls;
    for (const quint8 b : challenge.controlBytes()) controls << QString::number(b);
    EXPECT_EQ(controls.isEmpty() ? QStringLiteral("-") : controls.join(QLatin1Char(',')),
              QString::fromLatin1(fields[4]));
    bool packed = false;
    for (int d = 0; d < 3; ++d) {
      const QByteArray expected = fields[5 + d];
      const QByteArray ours =
          d < challenge.dataElements().size() ? challenge.dataElements()[d] : QByteArray("-");
      EXPECT_EQ(ours, expected) << "DE" << d + 1;
      if (expected != "-" && allDigits(expected)) packed = true;
    }
    if (!packed) {
      EXPECT_EQ(hexOf(challenge.HHD_UC_data()), shownOrderOfRender(QString::fromLatin1(fields[2])));
      ++codes;
    }
  }
  EXPECT_GT(parts, 1700);
  EXPECT_GT(codes, 500);
}

// Cut at every offset, or with a length digit turned into a letter: the whole code of what is
// left, or none; never a part of the original's code.
TEST(KvHBCI_HHD_UC_Challenge, MutatedChallengesGiveTheFullCodeOrNone) {
  const QList<QByteArray> challenges = lines("challenges.txt");
  int emptyCuts = 0;
  int cuts = 0;
  for (qsizetype n = 0; n < 300 && n < challenges.size(); ++n) {
    const QByteArray& original = challenges[n];
    SCOPED_TRACE(original.toStdString());
    const KvHBCI_HHD_UC_Challenge whole(original);
    ASSERT_FALSE(whole.HHD_UC_data().isEmpty());
    for (qsizetype cut = 0; cut < original.size(); ++cut) {
      const KvHBCI_HHD_UC_Challenge part(original.left(cut));
      ++cuts;
      if (part.HHD_UC_data().isEmpty()) {
        ++emptyCuts;
        EXPECT_TRUE(part.dataElements().isEmpty() && part.startcode().isEmpty() &&
                    part.controlBytes().isEmpty());
        continue;
      }
      // What is left reads as a complete challenge of its own: its LC counts every byte.
      const int lc = part.HHD_UC_data().at(3) + 16 * part.HHD_UC_data().at(4);
      EXPECT_EQ(part.HHD_UC_data().size(), 5 + 2 * lc) << cut;
    }
    // The length fields: LC's digits and each data element's two digits.
    const bool threeDigitLC = original.left(3).toInt() + 3 <= original.size();
    for (qsizetype at = 0; at < (threeDigitLC ? 3 : 2); ++at) {
      QByteArray mutated = original;
      mutated[at] = 'X';
      const KvHBCI_HHD_UC_Challenge broken(mutated);
      EXPECT_TRUE(broken.HHD_UC_data().isEmpty()) << mutated.toStdString();
    }
    qsizetype position =
        (threeDigitLC ? 3 : 2) + 2 + 2 * whole.controlBytes().size() + whole.startcode().size();
    for (const QByteArray& element : whole.dataElements()) {
      ASSERT_EQ(original.mid(position, 2).toInt(), element.size());
      for (const qsizetype digit : {position, position + 1}) {
        QByteArray mutated = original;
        mutated[digit] = 'Q';
        const KvHBCI_HHD_UC_Challenge broken(mutated);
        EXPECT_TRUE(broken.HHD_UC_data().isEmpty()) << mutated.toStdString();
        EXPECT_TRUE(broken.dataElements().isEmpty());
      }
      position += 2 + element.size();
    }
  }
  EXPECT_GT(emptyCuts, cuts * 9 / 10);
}
