/*
 * Checks the conversion between ordinary text and the DTAUS character set, using glibc's DIN 66003
 * converter as an independent reference for the umlaut codes. Further tests pin replacement,
 * filtering and validity rules with fixed strings. The last two go through the installed
 * conversion, which is shared state: each begins by installing null, so that it does not depend on
 * what ran before.
 */
#include <gtest/gtest.h>

#include "QtPrinting.h"

#include "KvDTAUSConversion.h"
#include "KvDTAUSConverter.h"
#include "KvHBCIFormats.h"

#include <iconv.h>

namespace {

// glibc's converter into the German 7-bit set of DIN 66003; null when it cannot convert.
QByteArray din66003(const QString& text, bool toDin) {
  // Text in the German set travels as one Latin-1 byte per character, while the other side is
  // UTF-8.
  iconv_t cd = toDin ? iconv_open("DIN_66003", "UTF-8") : iconv_open("UTF-8", "DIN_66003");
  if (cd == reinterpret_cast<iconv_t>(-1)) return QByteArray();
  QByteArray in = toDin ? text.toUtf8() : text.toLatin1();
  // Four output bytes per input byte plus four leave ample room in both directions, so a failure
  // means an unconvertible character and not a full buffer.
  QByteArray out(in.size() * 4 + 4, '\0');
  char* inPtr = in.data();
  size_t inLeft = static_cast<size_t>(in.size());
  char* outPtr = out.data();
  size_t outLeft = static_cast<size_t>(out.size());
  const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return QByteArray();
  // iconv counts outLeft down as it writes. For "Ä", two UTF-8 bytes give a buffer of 12; one byte
  // is written, 11 remain, and 12 - 11 = 1 is kept.
  out.truncate(out.size() - static_cast<qsizetype>(outLeft));
  return out;
}

}  // namespace

TEST(KvDTAUSConverter, UmlautCodesAgreeWithGlibcDin66003) {
  // ß needs special care below: Qt's toUpper turns it into "SS", so the expected code is then
  // taken from ß itself.
  for (const QString& upper :
       {QStringLiteral("Ä"), QStringLiteral("Ö"), QStringLiteral("Ü"), QStringLiteral("ß")}) {
    SCOPED_TRACE(upper.toStdString());
    const QByteArray code = din66003(upper, true);
    ASSERT_EQ(code.size(), 1);
    EXPECT_EQ(KvDTAUSConverter::stringToDTAUS(upper), QString::fromLatin1(code));
    // Lower-case umlauts take the code of their capital.
    EXPECT_EQ(KvDTAUSConverter::stringToDTAUS(upper.toLower()),
              QString::fromLatin1(din66003(
                  upper.toUpper() == QStringLiteral("SS") ? upper : upper.toUpper(), true)));
    EXPECT_EQ(KvDTAUSConverter::dtausToString(QString::fromLatin1(code)),
              QString::fromUtf8(din66003(QString::fromLatin1(code), false)));
  }
}

TEST(KvDTAUSConverter, Conversions) {
  struct Row {
    const char* in;
    const char* dtaus;
    // Null skips the check of the valid string for that row.
    const char* valid;
  };
  // Accented vowels fold to their base letter, and other unsupported characters become '*'. That
  // includes a literal '[', '\\', ']' or '~' in the input, since these codes stand for Ä, Ö, Ü and
  // ß in the result. The valid form keeps real umlauts and ß instead of codes.
  const Row rows[] = {
      {"Müller & Söhne, Straße 5", "M]LLER & S\\HNE, STRA~E 5", "MÜLLER & SÖHNE, STRAßE 5"},
      {"José Ñuñez", "JOSE *U*EZ", "JOSE *U*EZ"},
      {"café", "CAFE", "CAFE"},
      {"Größe", "GR\\~E", "GRÖßE"},
      {"[\\]~_€", "******", "******"},
      {"áàâæãåāÀÁÂÆÃÅĀûùúūÛÙÚŪôòóõœøōÔÒÓÕŒØŌéèêëėÉÈÊËĖ",
       "AAAAAAAAAAAAAAUUUUUUUUOOOOOOOOOOOOOOEEEEEEEEEE", nullptr},
      {"09AZ .,&-+*%/$", "09AZ .,&-+*%/$", "09AZ .,&-+*%/$"},
      {"", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in);
    const QString in = QString::fromUtf8(row.in);
    const QString dtaus = KvDTAUSConverter::stringToDTAUS(in);
    EXPECT_EQ(dtaus, QString::fromUtf8(row.dtaus));
    // Replacement is one for one, so an unsupported character never shortens the text.
    EXPECT_EQ(dtaus.size(), in.size());
    if (row.valid) {
      EXPECT_EQ(KvDTAUSConverter::stringToValidDtausString(in), QString::fromUtf8(row.valid));
    }
  }
  // One output per UTF-16 unit: a character outside the basic plane gives two.
  EXPECT_EQ(KvDTAUSConverter::stringToDTAUS(QString::fromUtf8("a😀b")), QStringLiteral("A**B"));
  EXPECT_EQ(KvDTAUSConverter::dtausToString(QStringLiteral("M]LLER")), QStringLiteral("MÜLLER"));
  EXPECT_TRUE(KvDTAUSConverter::dtausToString(QStringLiteral("€")).isNull());
}

TEST(KvDTAUSConverter, Validity) {
  // Filtering drops '_' and '!' and capitalises ASCII letters but leaves "ä" in lower case. A "€"
  // makes the entire result null.
  EXPECT_EQ(KvDTAUSConverter::filterInvalidChars(QStringLiteral("abc_ä!")), QStringLiteral("ABCä"));
  EXPECT_TRUE(KvDTAUSConverter::filterInvalidChars(QStringLiteral("a€")).isNull());
  struct Row {
    const char* text;
    bool valid;
  };
  // "Grüße" fails because of its lower-case ASCII letters; a lower-case umlaut alone is valid, as
  // in the filter's output.
  const Row rows[] = {{"ABC", true},   {"abc", false}, {"Grüße", false},
                      {"GRÜßE", true}, {"ä", true},    {"A€", false},
                      {"A_B", false},  {"", true},     {"$%&*+,-./ 09", true}};
  for (const Row& row : rows)
    EXPECT_EQ(KvDTAUSConverter::isValidString(QString::fromUtf8(row.text)), row.valid) << row.text;
}

TEST(KvDTAUSConverter, InstalledForTheSegments) {
  // With null installed, text passes through unchanged.
  KvDTAUSConversion::install(nullptr);
  EXPECT_EQ(KvDTAUSConversion::stringToDTAUS(QStringLiteral("ä")), QStringLiteral("ä"));
  KvHBCIFormats::install();
  EXPECT_EQ(KvDTAUSConversion::stringToDTAUS(QStringLiteral("ä")), QStringLiteral("["));
}

// The one installed conversion serves both directions: answers shown with real umlauts once the
// banking formats are installed, unchanged by the least default.
TEST(KvDTAUSConverter, InstalledForTheAnswers) {
  KvDTAUSConversion::install(nullptr);
  EXPECT_EQ(KvDTAUSConversion::dtausToString(QStringLiteral("M]LLER")), QStringLiteral("M]LLER"));
  KvHBCIFormats::install();
  EXPECT_EQ(KvDTAUSConversion::dtausToString(QStringLiteral("M]LLER")), QStringLiteral("MÜLLER"));
  // Installing null again must also undo the conversion towards DTAUS, not only the one for
  // answers.
  KvDTAUSConversion::install(nullptr);
  EXPECT_EQ(KvDTAUSConversion::stringToDTAUS(QStringLiteral("ä")), QStringLiteral("ä"));
}
