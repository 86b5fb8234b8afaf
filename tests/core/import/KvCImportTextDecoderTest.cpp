/*
 * Checks the text decoder against converters that share no code with it. Python's codecs, Perl's
 * Encode and iconv run as separate programs; their answers come back as numbers or bytes and are
 * compared with what decode returns for the same input. A table of edge cases written by hand
 * covers byte order marks, surrogates, escapes and unknown codes. The last test takes decode
 * itself as the reference and holds Probe to the same verdict for each listed encoding. Wherever
 * an outside program supplies the cases, its output is checked first, since an empty answer would
 * let a loop pass without testing anything.
 */
#include "ImportOracle.h"
#include "KvCImportEncodingObject.h"
#include "KvCImportTextDecoder.h"

#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

#include <random>

namespace {

// Each array element is one UTF-16 code unit, not one character: U+1F600 arrives as the two
// numbers 55357 and 56832. Appending them one by one also keeps an unpaired surrogate as it is.
QString units(const QJsonArray& array) {
  QString text;
  for (const QJsonValue& unit : array) text.append(QChar(static_cast<char16_t>(unit.toInt())));
  return text;
}

// Writes one group of four hex digits per UTF-16 unit, so "a" followed by the euro sign gives
// "0061 20ac ". Invisible characters and lone surrogates stay readable in a failure message this
// way.
std::string hexUnits(const QString& text) {
  std::string out;
  for (QChar c : text)
    out += QString::number(c.unicode(), 16).rightJustified(4, u'0').toStdString() + " ";
  return out;
}

// Every byte of the single-byte encodings, generated texts (whole, cut, with a flipped bit) in
// the multi-byte ones, broken sequences, and the escape form: python3's codecs decide what is
// text and which; an error must be an error on both sides.
TEST(KvCImportTextDecoder, AgreesWithPythonCodecs) {
  QString complaint;
  const QJsonArray cases =
      runPythonOracle(QStringLiteral("encoding_oracle.py"),
                      {QString::number(oracleSeed()), QStringLiteral("60")}, &complaint);
  // With no cases the loop below would do nothing and the test would pass, so a script that did
  // not run has to stop it here with its own message.
  ASSERT_FALSE(cases.isEmpty()) << complaint.toStdString();
  int failures = 0;
  for (const QJsonValue& value : cases) {
    const QJsonObject c = value.toObject();
    // Read as a double because toInt would give 0 for a number beyond the int range, while a
    // double holds whole numbers exactly up to 2^53.
    const auto code = static_cast<quint64>(c.value(QStringLiteral("code")).toDouble());
    const QByteArray bytes =
        QByteArray::fromHex(c.value(QStringLiteral("bytes")).toString().toLatin1());
    // The marker shows whether a refused decode wrote to its output; the text has to come back
    // untouched in that case.
    QString text = QStringLiteral("unchanged");
    const bool ok = KvCImportTextDecoder::decode(code, bytes, &text);
    const bool expectedOk = c.value(QStringLiteral("ok")).toBool();
    const QString expected = units(c.value(QStringLiteral("units")).toArray());
    // EUC-JP: the conversion library also reads the vendor extension rows (circled numbers
    // and the like) that python3's codec refuses; where it finds text there, no oracle says.
    if (ok && !expectedOk && code == KvCImportTextDecoder::EUCJapanese) continue;
    // Three things count as a disagreement: a different verdict, a different text after success,
    // and an output that was changed although decode refused the bytes.
    if (ok != expectedOk || (ok && text != expected) ||
        (!ok && text != QStringLiteral("unchanged"))) {
      // Only the first 20 disagreements are printed, but all are counted, so the final check still
      // reports the full number.
      if (++failures <= 20) {
        ADD_FAILURE() << "code " << code << " bytes " << bytes.toHex(' ').toStdString() << ": ours "
                      << (ok ? hexUnits(text) : std::string("error")) << ", python "
                      << (expectedOk ? hexUnits(expected) : std::string("error")) << " (seed "
                      << oracleSeed() << ")";
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// The two 8-bit encodings the conversion library lacks, byte by byte against Perl's Encode.
// Its NEXTSTEP table gives U+FFFD for 0xFF, a byte the vendor table leaves undefined: that
// counts as no mapping.
TEST(KvCImportTextDecoder, NextstepAndSymbolAgreeWithPerlEncode) {
  struct Case {
    quint64 code;
    const char* perlName;
  } encodings[] = {{KvCImportTextDecoder::NEXTSTEP, "nextstep"},
                   {KvCImportTextDecoder::AdobeSymbol, "AdobeSymbol"}};
  for (const Case& e : encodings) {
    SCOPED_TRACE(e.perlName);
    QString complaint;
    // Perl prints one line per byte value from 0 to 255: the code point, or -1 where there is
    // none. FB_CROAK makes an unmapped byte raise an error, which eval turns into an undefined
    // result and so into -1.
    const QByteArray out = runOracle(
        QStringLiteral("perl"),
        {QStringLiteral("-MEncode"), QStringLiteral("-e"),
         QStringLiteral(
             "for my $b (0..255) { my $s = eval { decode($ARGV[0], chr($b), Encode::FB_CROAK) }; "
             "print defined $s && length($s) == 1 && ord($s) != 0xFFFD ? ord($s) : -1, \"\\n\"; }"),
         QString::fromLatin1(e.perlName)},
        &complaint);
    const QList<QByteArray> lines = out.trimmed().split('\n');
    // The loop indexes lines by byte value, so exactly 256 of them are needed; a failed or missing
    // Perl module ends the test here.
    ASSERT_EQ(lines.size(), 256) << complaint.toStdString();
    for (int b = 0; b < 256; ++b) {
      QString text;
      const bool ok =
          KvCImportTextDecoder::decode(e.code, QByteArray(1, static_cast<char>(b)), &text);
      const int expected = lines[b].toInt();
      EXPECT_EQ(ok, expected >= 0) << "byte " << b;
      // The characters are compared only when both sides have one; a differing verdict was already
      // reported by the line above.
      if (ok && expected >= 0) {
        EXPECT_EQ(text, QString(QChar(static_cast<char16_t>(expected)))) << "byte " << b;
      }
    }
  }
  // The loop decodes single bytes only; this checks that a mapped high byte also comes out right
  // after ASCII ones in a longer text.
  QString text;
  EXPECT_TRUE(KvCImportTextDecoder::decode(KvCImportTextDecoder::NEXTSTEP,
                                           QByteArrayLiteral("Caf\xdd"), &text));
  EXPECT_EQ(text, QStringLiteral("Caf\u00e9"));
}

TEST(KvCImportTextDecoder, WholeTextsAgreeWithIconv) {
  // A longer mixed text through iconv, the C library's own converters.
  const QString original =
      QStringLiteral("Datum;Betrag;Text\r\n03.07.2014;-1.234,50;\"M\u00fcller, \u20ac\"\n");
  struct Case {
    quint64 code;
    const char* iconvName;
  } cases[] = {{KvCImportTextDecoder::UTF8, "UTF-8"},
               {KvCImportTextDecoder::UTF16BigEndian, "UTF-16BE"},
               {KvCImportTextDecoder::UTF16LittleEndian, "UTF-16LE"},
               {KvCImportTextDecoder::UTF32BigEndian, "UTF-32BE"},
               {KvCImportTextDecoder::UTF32LittleEndian, "UTF-32LE"},
               {KvCImportTextDecoder::Windows1252, "CP1252"},
               {KvCImportTextDecoder::MacOSRoman, "MACINTOSH"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iconvName);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("in.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(original.toUtf8());
    // Closing writes out what the file object still buffers; iconv opens the file by its name and
    // would otherwise read a short or empty one.
    file.close();
    QString complaint;
    // The targets with a named byte order write no byte order mark, so the decoded text can be
    // compared with the source directly. Characters added to that text must exist in both
    // single-byte targets, or the round trip cannot be equal.
    const QByteArray encoded =
        runOracle(QStringLiteral("iconv"),
                  {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
                   QString::fromLatin1(c.iconvName), file.fileName()},
                  &complaint);
    ASSERT_FALSE(encoded.isEmpty()) << complaint.toStdString();
    QString text;
    ASSERT_TRUE(KvCImportTextDecoder::decode(c.code, encoded, &text));
    EXPECT_EQ(text, original);
  }
}

// The rows pin choices that differ between encodings. UTF8 keeps a leading mark as U+FEFF, while
// Unicode and UTF32 use it to find the byte order and drop it, reading big-endian without one. The
// pair D83D DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600. In the escape form octal 344 is
// 228, U+00E4, but 400 would be 256 and is refused. Code 99 is refused even for empty bytes,
// whereas a known encoding turns them into empty text.
TEST(KvCImportTextDecoder, TableOfEdges) {
  // The text of a row counts only when ok is true. Some literals are written in two pieces because
  // a hex escape takes every hex digit that follows, so an "a" directly behind \xbf would become
  // part of the escape.
  struct Case {
    quint64 code;
    QByteArray bytes;
    bool ok;
    QString text;
  } cases[] = {
      {KvCImportTextDecoder::Windows1252, QByteArrayLiteral("a\x81"), false, {}},
      {KvCImportTextDecoder::Windows1252, QByteArrayLiteral("\x80"), true,
       QStringLiteral("\u20ac")},
      {KvCImportTextDecoder::ASCII, QByteArrayLiteral("abc\x80"), false, {}},
      {KvCImportTextDecoder::UTF8,
       QByteArrayLiteral("\xef\xbb\xbf"
                         "a"),
       true, QStringLiteral("\ufeffa")},
      {KvCImportTextDecoder::Unicode,
       QByteArrayLiteral("\xff\xfe"
                         "a\0"),
       true, QStringLiteral("a")},
      {KvCImportTextDecoder::Unicode, QByteArrayLiteral("\0a"), true, QStringLiteral("a")},
      {KvCImportTextDecoder::UTF32, QByteArrayLiteral("\0\0\0a"), true, QStringLiteral("a")},
      {KvCImportTextDecoder::UTF32,
       QByteArrayLiteral("\xff\xfe\0\0"
                         "a\0\0\0"),
       true, QStringLiteral("a")},
      {KvCImportTextDecoder::UTF16BigEndian, QByteArrayLiteral("\xd8\x3d\xde\x00"), true,
       QStringLiteral("\U0001F600")},
      {KvCImportTextDecoder::UTF16BigEndian, QByteArrayLiteral("\xd8\x3d\0a"), false, {}},
      {KvCImportTextDecoder::NonLossyASCII, QByteArrayLiteral("M\\u00fcller \\\\ \\344"), true,
       QStringLiteral("M\u00fcller \\ \u00e4")},
      {KvCImportTextDecoder::NonLossyASCII, QByteArrayLiteral("C:\\path"), false, {}},
      {KvCImportTextDecoder::NonLossyASCII, QByteArrayLiteral("\\u00f"), false, {}},
      {KvCImportTextDecoder::NonLossyASCII, QByteArrayLiteral("\\47"), false, {}},
      {KvCImportTextDecoder::NonLossyASCII, QByteArrayLiteral("\\400"), false, {}},
      {KvCImportTextDecoder::NonLossyASCII, QByteArrayLiteral("trailing\\"), false, {}},
      {KvCImportTextDecoder::NonLossyASCII, QByteArrayLiteral("\xe4"), false, {}},
      {KvCImportTextDecoder::ISO2022Japanese, QByteArrayLiteral("\x1b$B$\"\x1b(B"), true,
       QStringLiteral("\u3042")},
      {99, QByteArrayLiteral("a"), false, {}},
      {99, QByteArray(), false, {}},
      {KvCImportTextDecoder::EUCJapanese, QByteArray(), true, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SCOPED_TRACE(c.bytes.toHex(' ').toStdString());
    QString text = QStringLiteral("unchanged");
    EXPECT_EQ(KvCImportTextDecoder::decode(c.code, c.bytes, &text), c.ok);
    EXPECT_EQ(text, c.ok ? c.text : QStringLiteral("unchanged"));
  }
}

TEST(KvCImportTextDecoder, EveryListedEncodingIsKnownAndObjectsDecode) {
  for (const auto& object : KvCImportEncodingObject::buildEncodingsArray()) {
    SCOPED_TRACE(object->name().toStdString());
    EXPECT_TRUE(KvCImportTextDecoder::isKnown(object->encoding()));
    QString text;
    // Two bytes are enough for the 16-bit encodings as well: "ab" is the single unit 0x6162 or, in
    // the other byte order, 0x6261.
    const bool ok = object->decodeData(QByteArrayLiteral("ab"), &text);
    // Two bytes are no whole UTF-32 character; every other encoding reads them.
    const bool utf32 = object->name().startsWith(QStringLiteral("UTF-32"));
    EXPECT_EQ(ok, !utf32);
  }
}

}  // namespace

namespace {

// The probe answers "does it decode" for many encodings at once; its verdict must be the
// decoder's on every kind of input: single bytes, all bytes, valid and broken texts of each
// family, and seeded random and mutated bytes.
TEST(KvCImportTextDecoder, ProbeAgreesWithDecoding) {
  QList<QByteArray> inputs;
  for (int b = 0; b < 256; ++b) inputs << QByteArray(1, static_cast<char>(b));
  QByteArray all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  inputs << all << QByteArray() << QByteArray("plain ascii;1,00\n");
  // The sample holds characters of one, two, three and four UTF-8 bytes, and the last one needs a
  // surrogate pair in UTF-16.
  const QString sample = QStringLiteral("M\u00fcller;\u20ac 3,50;\u65e5\u672c\u8a9e\n\U0001F600");
  // The second input lacks the last byte of the four-byte character, so it is valid UTF-8 up to a
  // cut at the very end.
  inputs << sample.toUtf8() << sample.toUtf8().left(sample.toUtf8().size() - 1);
  QByteArray utf16be, utf16le, utf32be;
  // Goes by code point so that the UTF-32 bytes can be built directly, and splits each one into
  // UTF-16 units for the other two. U+1F600 becomes D8 3D DE 00 in big-endian UTF-16 and 00 01 F6
  // 00 in UTF-32.
  for (const char32_t c : sample.toUcs4()) {
    const QString unit = QString::fromUcs4(&c, 1);
    for (const QChar u : unit) {
      utf16be += char(u.unicode() >> 8);
      utf16be += char(u.unicode() & 0xFF);
      utf16le += char(u.unicode() & 0xFF);
      utf16le += char(u.unicode() >> 8);
    }
    for (int shift = 24; shift >= 0; shift -= 8) utf32be += char((c >> shift) & 0xFF);
  }
  // Here come marks in front of matching bytes, a UTF-16 text cut within a unit, escapes and
  // Japanese byte sequences. The last input hides its only broken byte behind 100000 valid ones,
  // so a verdict taken from the beginning alone would be wrong.
  inputs << utf16be << utf16le << utf32be << QByteArray("\xfe\xff") + utf16be
         << QByteArray("\xff\xfe") + utf16le << utf16be.left(utf16be.size() - 1)
         << QByteArray("\xd8\x00\x00\x41") << QByteArray("\\u00e4 \\101 \\\\")
         << QByteArray("\x82\xa0\x82\xa2") << QByteArray("\xa4\xa2\xa4\xa4")
         << QByteArray("\x1b$B$\"$$\x1b(B") << QByteArray("\x1b$B$\"")
         << QByteArray(100000, 'a') + QByteArray("\xc3");
  // The seed is fixed and the generator's sequence is set by the C++ standard, so each run tests
  // the same bytes and a failure can be repeated.
  std::mt19937 rng(52);
  for (int i = 0; i < 200; ++i) {
    // Lengths run from 0 to 63. The buffer starts uninitialized, which is fine only because the
    // next line writes each of its bytes.
    QByteArray random(int(rng() % 64), Qt::Uninitialized);
    for (char& c : random) c = static_cast<char>(rng() % 256);
    inputs << random;
    QByteArray mutated = sample.toUtf8();
    // Replaces one byte at a random place, which usually damages a character in the middle of an
    // otherwise valid text. The new value can equal the old one, so some inputs stay valid.
    mutated[qsizetype(rng() % quint32(mutated.size()))] = static_cast<char>(rng() % 256);
    inputs << mutated;
  }
  for (const auto& encoding : KvCImportEncodingObject::buildEncodingsArray()) {
    for (const QByteArray& bytes : inputs) {
      QString text;
      const bool decodes = KvCImportTextDecoder::decode(encoding->encoding(), bytes, &text);
      ASSERT_EQ(KvCImportTextDecoder::Probe(bytes).decodes(encoding->encoding()), decodes)
          << encoding->name().toStdString() << " on " << bytes.left(40).toHex().toStdString();
    }
  }
  // A code that is in no list has to be refused by the probe too, not only by decode.
  EXPECT_FALSE(KvCImportTextDecoder::Probe(all).decodes(999));
}

}  // namespace
