/*
 * Compares the bytes that HBCI messages and their segments produce with exact expected text:
 * numbering, length fields, escaping, the signature and encryption envelope, and the masked log. A
 * message is built from a profile, given a signature head and trailer, filled with segments and
 * then written; numbers and lengths are worked out from the content, so they must follow later
 * changes such as a TAN or a new message number. Single segments are also written on their own,
 * where the caller sets the number. Date and time are replaced before comparing, as they vary from
 * run to run.
 */
#include "DEG_BenutzerdefinierteSignatur.h"
#include "DEG_Kreditinstitutskennung.h"
#include "HKEND_Dialogende.h"
#include "HKIDN_Identifikation.h"
#include "HKVVB_Verarbeitungsvorbereitung.h"
#include "HNHBS_Nachrichtenabschluss.h"
#include "HNSHA_Signaturabschluss.h"
#include "HNSHK_Signaturkopf.h"
#include "HNVSD_VerschluesselteDaten.h"
#include "HNVSK_Verschluesselungskopf.h"
#include "KavaroHBCIController.h"
#include "KvHBCIKeyObject.h"
#include "KvHBCIMessage.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCISegmentHKSYN.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Appears on the wire as "280:10050000", the form the expected strings below contain.
std::shared_ptr<const DEG_Kreditinstitutskennung> bank() {
  return std::make_shared<DEG_Kreditinstitutskennung>(280, QStringLiteral("10050000"));
}

// The "920" set here shows up again in the signature head, between the profile and the reference.
KvHBCISecurityProfile pinTanProfile() {
  KvHBCISecurityProfile p;
  p.setTanProcessType(2);
  p.setDefaultTANmethod(QStringLiteral("920"));
  return p;
}

// Counterpart to the PIN profile: segments built with it carry a card identifier and a binary
// signature where the others carry a system ID and a PIN.
KvHBCISecurityProfile ddvProfile() {
  KvHBCISecurityProfile p;
  p.setMethod(2);
  p.setHbciMedium(1);
  p.setMethodString(QStringLiteral("DDV"));
  return p;
}

// The numbers of the segments in byte order: "CODE:number:".
std::vector<QString> segmentHeads(const QByteArray& data) {
  // A segment starts at the beginning of the data, after the quote that ends the previous one, or
  // after the "@" that closes a binary length. The last case is needed for the first segment
  // inside HNVSD, as in "@126@HNSHK:2:4".
  std::vector<QString> heads;
  const QRegularExpression head(QStringLiteral("(?:^|'|@)([HD][A-Z]{4,5}):(\\d+):(\\d+)"));
  // Latin-1 maps each byte to one character, so binary content cannot upset the decoding.
  auto it = head.globalMatch(QString::fromLatin1(data));
  while (it.hasNext()) {
    const auto m = it.next();
    heads.push_back(m.captured(1) + QLatin1Char(':') + m.captured(2));
  }
  return heads;
}

// Keeps the trailer at hand next to the message, so a test can check that the message returns the
// same object.
struct PinTanMessage {
  std::unique_ptr<KvHBCIMessage> message;
  std::shared_ptr<HNSHA_Signaturabschluss> tail;
};

// Head and trailer carry the same reference, "ref", which ties them together. The trailer holds
// the PIN and no TAN; tests that need one set it on the message later.
PinTanMessage makePinTanMessage(qint64 version, const QString& pin) {
  const KvHBCISecurityProfile profile = pinTanProfile();
  PinTanMessage m;
  m.message = std::make_unique<KvHBCIMessage>(version, profile, nullptr, std::nullopt, 1,
                                              QStringLiteral("0"), QStringLiteral("sys"), bank(),
                                              QStringLiteral("user"));
  auto head = std::make_shared<HNSHK_Signaturkopf>(version, profile, nullptr, std::nullopt,
                                                   QStringLiteral("ref"), QStringLiteral("sys"),
                                                   bank(), QStringLiteral("user"));
  m.tail = std::make_shared<HNSHA_Signaturabschluss>(
      version, QStringLiteral("ref"), std::nullopt,
      std::make_shared<DEG_BenutzerdefinierteSignatur>(kvp::SecureBuffer(pin), std::nullopt));
  m.message->addSignatureHeadTail(head, m.tail);
  return m;
}

// Checks that numbers follow the position in the written message and not the order in which parts
// were added, and that the length in the head matches the real size.
TEST(KvHBCIMessage, NumberingAndLength) {
  PinTanMessage m = makePinTanMessage(300, QStringLiteral("1234"));
  const KvHBCISecurityProfile profile = pinTanProfile();
  // The signature pair is already in the message at this point, yet the new segments must end up
  // between its head and trailer.
  m.message->addSegment(std::make_shared<HKIDN_Identifikation>(
      300, profile, bank(), QStringLiteral("12345"), QStringLiteral("0")));
  m.message->addSegment(std::make_shared<HKVVB_Verarbeitungsvorbereitung>(300, 0, 0, 0));
  m.message->addSegment(std::make_shared<KvHBCISegmentHKSYN>(300));
  const QByteArray data = m.message->wireData();
  // HNVSK and HNVSD have the fixed numbers 998 and 999 and do not use up any of the running ones,
  // so HNSHK continues with 2 straight after HNHBK.
  const std::vector<QString> expected = {
      QStringLiteral("HNHBK:1"), QStringLiteral("HNVSK:998"), QStringLiteral("HNVSD:999"),
      QStringLiteral("HNSHK:2"), QStringLiteral("HKIDN:3"),   QStringLiteral("HKVVB:4"),
      QStringLiteral("HKSYN:5"), QStringLiteral("HNSHA:6"),   QStringLiteral("HNHBS:7")};
  EXPECT_EQ(segmentHeads(data), expected);
  ASSERT_TRUE(data.startsWith("HNHBK:1:3+"));
  // "HNHBK:1:3+" takes bytes 0 to 9 and the length field the next 12, so the version starts at
  // byte 22. The length counts the whole message, including the head that contains it.
  EXPECT_EQ(data.mid(10, 12).toLongLong(), data.size());
  EXPECT_EQ(data.mid(22, 8), "+300+0+1");
  EXPECT_TRUE(data.endsWith("HNHBS:7:1+1'"));

  EXPECT_EQ(m.message->getNameOfSegment(4), QStringLiteral("HKVVB"));
  EXPECT_EQ(m.message->getNameOfSegment(998), QStringLiteral("HNVSK"));
  EXPECT_EQ(m.message->getSegment(6), m.tail);
  // An unknown number is a normal question with an empty answer, not an error.
  EXPECT_EQ(m.message->getSegment(42), nullptr);
  EXPECT_FALSE(m.message->getNameOfSegment(42).has_value());
  EXPECT_EQ(m.message->getSegmentByID(QStringLiteral("HKSYN"))->segmentNumber(), 5u);

  // A pair with a missing trailer changes nothing.
  m.message->addSignatureHeadTail(nullptr, m.tail);
  // A null segment is ignored as well, so the numbers compared next are unchanged.
  m.message->addSegment(nullptr);
  EXPECT_EQ(segmentHeads(m.message->data()), expected);

  // Numbering of k segments after one pair: 1, 998, 999, 2, 3…k+2, k+3, k+4.
  PinTanMessage many = makePinTanMessage(300, QStringLiteral("1"));
  for (int i = 0; i < 5; ++i) {
    many.message->addSegment(std::make_shared<HKEND_Dialogende>(QStringLiteral("d")));
  }
  const auto heads = segmentHeads(many.message->data());
  // For k = 5 that is four segments in front, five in the middle and two at the end. HNSHA gets
  // k+3 = 8 and HNHBS k+4 = 9.
  ASSERT_EQ(heads.size(), 11u);
  EXPECT_EQ(heads[4], "HKEND:3");
  EXPECT_EQ(heads[8], "HKEND:7");
  EXPECT_EQ(heads[9], "HNSHA:8");
  EXPECT_EQ(heads[10], "HNHBS:9");
}

// Follows one message through the steps of a dialog: written with a PIN only, then again with a
// TAN and a new number, and finally logged.
TEST(KvHBCIMessage, TanLengthAndLogMasking) {
  PinTanMessage m = makePinTanMessage(300, QStringLiteral("Pa:5?"));
  m.message->addSegment(std::make_shared<HKEND_Dialogende>(QStringLiteral("4711")));
  QByteArray data = m.message->wireData();
  EXPECT_TRUE(
      data.contains("+ref++Pa?:5?"
                    "?'"))
      << data.constData();
  m.message->setTan(kvp::SecureBuffer(u"12+456"));
  // The second TAN replaces the first. It must directly follow the PIN on the wire, which leaves
  // no room for the old one.
  m.message->setTan(kvp::SecureBuffer(u"123456"));
  m.message->setMessageNumber(2);
  data = m.message->wireData();
  // The message has grown by the TAN, so the length must be worked out anew and not kept from the
  // first writing.
  EXPECT_EQ(data.mid(10, 12).toLongLong(), data.size());
  EXPECT_TRUE(data.contains("+ref++Pa?:5??:123456'"));
  EXPECT_TRUE(data.startsWith("HNHBK:1:3+"));
  EXPECT_TRUE(data.endsWith("HNHBS:5:1+2'"));

  const QString log = m.message->log();
  // The PIN is looked for both as typed and in its escaped form, since a log made from the wire
  // bytes would contain the latter.
  EXPECT_FALSE(log.contains(QStringLiteral("Pa:5?")));
  EXPECT_FALSE(log.contains(QStringLiteral("Pa?:5??")));
  EXPECT_FALSE(log.contains(QStringLiteral("123456")));
  // The PIN has five characters and the TAN six, but both masks have five stars, so the log does
  // not give away the length.
  EXPECT_TRUE(log.contains(QStringLiteral("HNSHA:4:2+ref++*****:*****'"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("HKEND:3:1+4711'")));
  EXPECT_FALSE(m.message->hasUnencodableText());

  // A PIN the wire cannot carry would go out empty: the message says so.
  PinTanMessage euro = makePinTanMessage(300, QString::fromUtf8("\xe2\x82\xac"
                                                                "1"));
  // The euro sign is U+20AC and has no code in ISO 8859-1, which ends at U+00FF. Its literal is
  // split before the "1" because a hex escape takes in every hex digit that follows it.
  EXPECT_TRUE(euro.message->hasUnencodableText());
}

// Compares the envelope segments field by field for both profiles and for versions 300 and 220.
// The older version uses a lower segment version and has no profile element such as "PIN:1".
TEST(KvHBCIMessage, EnvelopeSegments) {
  const KvHBCISecurityProfile pinTan = pinTanProfile();
  const KvHBCISecurityProfile ddv = ddvProfile();
  const QRegularExpression dateTime(QStringLiteral("1:\\d{8}:\\d{6}"));
  // Replaces the date and time of writing with fixed letters, so that the rest can be compared
  // exactly.
  const auto normalise = [&](const QByteArray& data) {
    return QString::fromLatin1(data).replace(dateTime, QStringLiteral("1:D:T"));
  };

  HNSHK_Signaturkopf pinHead300(300, pinTan, nullptr, std::nullopt, QStringLiteral("ref"),
                                QStringLiteral("sys"), bank(), QStringLiteral("user"));
  EXPECT_EQ(normalise(pinHead300.data()),
            "HNSHK:2:4+PIN:1+920+ref+1+1+1::sys+1+1:D:T+1:999:1+6:10:16+280:10050000:user:S:0:0'");
  HNSHK_Signaturkopf pinHead220(220, pinTan, nullptr, std::nullopt, QStringLiteral("ref"),
                                QStringLiteral("sys"), bank(), QStringLiteral("user"));
  EXPECT_EQ(normalise(pinHead220.data()),
            "HNSHK:2:3+920+ref+1+1+1::sys+1+1:D:T+1:999:1+6:10:16+280:10050000:user:S:0:0'");
  HNSHK_Signaturkopf ddvHead(300, ddv, nullptr, QByteArray("CID"), QStringLiteral("ref"),
                             std::nullopt, bank(), QStringLiteral("user"));
  // Takes the place of the 1 that stands in this field in the two PIN heads above.
  ddvHead.setSicherheitsreferenznummer(77);
  EXPECT_EQ(normalise(ddvHead.data()),
            "HNSHK:2:4+DDV:1+2+ref+1+1+1:@3@CID+77+1:D:T+1:999:1+6:1:999+280:10050000:user:S:0:0'");

  HNSHA_Signaturabschluss ddvTail(300, QStringLiteral("ref"), std::nullopt, nullptr);
  // The length is given because the bytes are binary. "+" and "?" stay unescaped on the wire: the
  // "@7@" in front tells a reader how many bytes to take as they are.
  ddvTail.setSignature(QByteArray("MAC+?\x01\xff", 7));
  ddvTail.setSegmentNumber(4);
  EXPECT_EQ(ddvTail.data(), QByteArray("HNSHA:4:2+ref+@7@MAC+?\x01\xff'", 25));
  // The log shows the same bytes in hexadecimal, so the unprintable ones at the end stay readable.
  EXPECT_EQ(ddvTail.log(), "HNSHA:4:2+ref+@7@<4D41432B3F01FF>'");

  HNVSK_Verschluesselungskopf pinCrypt(300, pinTan, nullptr, std::nullopt, QStringLiteral("sys"),
                                       bank(), QStringLiteral("user"));
  EXPECT_EQ(normalise(pinCrypt.data()),
            "HNVSK:998:3+PIN:1+998+1+1::sys+1:D:T+2:2:13:@5@NOKEY:5:1+280:10050000:user:V:0:0+0'");
  HNVSK_Verschluesselungskopf pinCrypt220(220, pinTan, nullptr, std::nullopt, QStringLiteral("sys"),
                                          bank(), QStringLiteral("user"));
  EXPECT_EQ(normalise(pinCrypt220.data()),
            "HNVSK:998:2+998+1+1::sys+1:D:T+2:2:13:@5@NOKEY:5:1+280:10050000:user:V:0:0+0'");
  KvHBCIKeyObject key;
  // Number and version reappear as "V:2:5" at the end of the segment, and the modulus as "@3@MOD".
  key.setKey_number(2);
  key.setKey_version(5);
  key.setModulus(QByteArray("MOD"));
  HNVSK_Verschluesselungskopf ddvCrypt(300, ddv, &key, QByteArray("CID"), std::nullopt, bank(),
                                       QStringLiteral("user"));
  EXPECT_EQ(normalise(ddvCrypt.data()),
            "HNVSK:998:3+DDV:1+4+1+1:@3@CID+1:D:T+2:2:13:@3@MOD:5:1+280:10050000:user:V:2:5+0'");
  // Once an encrypted key is set, it takes the place of the modulus and its length prefix changes
  // from 3 to 16.
  ddvCrypt.setCryptedKey(QByteArray(16, 'k'));
  EXPECT_TRUE(ddvCrypt.data().contains("2:2:13:@16@kkkkkkkkkkkkkkkk:5:1"));
  HNVSK_Verschluesselungskopf noKey(220, ddv, nullptr, QByteArray("CID"), std::nullopt, bank(),
                                    QStringLiteral("user"));
  // With no key object the key field is empty but still has its length, and the number and version
  // fall back to 3 and 1.
  EXPECT_TRUE(noKey.data().contains("+2:2:13:@0@:5:1+280:10050000:user:V:3:1+0'"));

  HNVSD_VerschluesselteDaten crypted;
  auto sigHead =
      std::make_shared<HNSHK_Signaturkopf>(300, ddv, nullptr, QByteArray("C"), QStringLiteral("r"),
                                           std::nullopt, bank(), QStringLiteral("u"));
  auto sigTail = std::make_shared<HNSHA_Signaturabschluss>(300, QStringLiteral("r"),
                                                           QByteArray("M+"), nullptr);
  // Added before the signature pair on purpose: the output must still be head, segment, trailer.
  crypted.addSegment(std::make_shared<HKEND_Dialogende>(QStringLiteral("d")));
  crypted.addSignatureHeadTail(sigHead, sigTail);
  const QByteArray plain = crypted.plainSegmentData();
  EXPECT_TRUE(plain.startsWith("HNSHK:2:4+"));
  EXPECT_TRUE(plain.endsWith("HKEND:3:1+d'HNSHA:4:2+r+@2@M+'"));
  // The data without the trailer. The 18 bytes cut off are exactly "HNSHA:4:2+r+@2@M+'".
  EXPECT_EQ(crypted.sigHeadAndSegmentsData(), plain.left(plain.size() - 18));
  EXPECT_EQ(crypted.data(), "HNVSD:999:1+@" + QByteArray::number(plain.size()) + "@" + plain + "'");
  crypted.setEncryptedData(QByteArray("\x00'+", 3));
  // Until encrypted data is set, the segment carries the plain text. The explicit sizes are needed
  // because the bytes start with a zero, which would end an ordinary string.
  EXPECT_EQ(crypted.data(), QByteArray("HNVSD:999:1+@3@\x00'+'", 19));
  // The log gives the length of the encrypted data, 3, but shows the plain segments behind it.
  EXPECT_TRUE(crypted.log().startsWith(QStringLiteral("HNVSD:999:1+@3@HNSHK:2:4+")));
}

// The encrypted-data segment and the head write their lengths before the bytes they count are
// known: every number of digits must come out right, not only the usual three.
TEST(KvHBCIMessage, LengthsOfEveryNumberOfDigits) {
  const HNVSD_VerschluesselteDaten empty;
  EXPECT_EQ(empty.data(), QByteArray("HNVSD:999:1+@0@'"));

  // The plain data is the dialog ID plus 11 bytes of segment head and closing quote: 12, 91, 911
  // and 12011 bytes. Signature head and trailer add more in the full message, which takes the 900
  // case beyond 1000, so lengths of two to five digits are covered.
  for (const int dialogIdSize : {1, 80, 900, 12000}) {
    SCOPED_TRACE(dialogIdSize);
    const QString dialogId(dialogIdSize, QLatin1Char('d'));
    HNVSD_VerschluesselteDaten crypted;
    crypted.addSegment(std::make_shared<HKEND_Dialogende>(dialogId));
    const QByteArray plain = crypted.plainSegmentData();
    EXPECT_EQ(crypted.data(),
              "HNVSD:999:1+@" + QByteArray::number(plain.size()) + "@" + plain + "'");

    PinTanMessage m = makePinTanMessage(300, QStringLiteral("1234"));
    m.message->addSegment(std::make_shared<HKEND_Dialogende>(dialogId));
    const QByteArray data = m.message->wireData();
    ASSERT_TRUE(data.startsWith("HNHBK:1:3+"));
    // The length field must be exactly 12 characters wide, however large the message is.
    EXPECT_EQ(data.mid(22, 1), "+");
    EXPECT_EQ(data.mid(10, 12).toLongLong(), data.size());
    // Written again (the dialog resends after the TAN): the same bytes.
    EXPECT_EQ(m.message->wireData(), data);
    // 13 is the length of the searched text, so this is the position of the first digit.
    const qsizetype at = data.indexOf("HNVSD:999:1+@") + 13;
    const qsizetype end = data.indexOf('@', at);
    // The quote in the searched text is the one that closes HNVSD and is not part of the payload.
    // The quote ending the last inner segment comes before it and does count.
    const qsizetype payload = data.indexOf("'HNHBS:") - (end + 1);
    EXPECT_EQ(data.mid(at, end - at).toLongLong(), payload);
  }
}

// Compares the segments that open and close a dialog, including the fallback for application
// details that are not accepted.
TEST(KvHBCIMessage, DialogSegments) {
  KvHBCIMessage holder(300, pinTanProfile(), nullptr, std::nullopt, 1, QStringLiteral("0"),
                       QStringLiteral("0"), bank(), QStringLiteral("u"));
  auto idn = std::make_shared<HKIDN_Identifikation>(300, pinTanProfile(), bank(),
                                                    QStringLiteral("12345"), QStringLiteral("0"));
  idn->setSegmentNumber(3);
  EXPECT_EQ(idn->data(), "HKIDN:3:2+280:10050000+12345+0+1'");
  EXPECT_EQ(idn->log(), "HKIDN:3:2+280:10050000+12345+0+1'");
  HKIDN_Identifikation ddvIdn(220, ddvProfile(), bank(), QStringLiteral("a?b"),
                              QStringLiteral("0"));
  // No number was set, so the segment shows 0. The last field is 1 with the PIN profile and 0
  // here.
  EXPECT_EQ(ddvIdn.data(), "HKIDN:0:2+280:10050000+a??b+0+0'");

  // The controller is one shared object, so what is set here stays in force after the test. A test
  // that depends on the application name or version should set them itself.
  KavaroHBCIController& controller = KavaroHBCIController::defaultHBCIController();
  controller.setApplicationName(QStringLiteral("Kavaro"));
  controller.setApplicationVersion(QStringLiteral("4.2"));
  HKVVB_Verarbeitungsvorbereitung vvb(300, 78, 3, 0);
  vvb.setSegmentNumber(4);
  EXPECT_EQ(vvb.data(), "HKVVB:4:3+78+3+0+Kavaro+4.2'");
  EXPECT_EQ(HKVVB_Verarbeitungsvorbereitung(220, 0, 0, 0).segmentVersion(), 2u);
  // An empty name and a version with four parts are both refused, and the segment below falls back
  // to the built-in name and version.
  controller.setApplicationName(QString());
  controller.setApplicationVersion(QStringLiteral("1.2.3.4"));
  EXPECT_EQ(HKVVB_Verarbeitungsvorbereitung(300, 1, 2, 0).data(),
            "HKVVB:0:3+1+2+0+BreloraHBCI+1.0.7'");
  // A name of 26 characters is too long, so the built-in one is reported.
  controller.setApplicationName(QString(26, QLatin1Char('x')));
  EXPECT_EQ(controller.applicationName(), "BreloraHBCI");

  KvHBCISegmentHKSYN syn(300);
  syn.setSegmentNumber(5);
  EXPECT_EQ(syn.data(), "HKSYN:5:3+0'");
  // The second argument is the mode written after the "+"; left out, as above, it is 0.
  EXPECT_EQ(KvHBCISegmentHKSYN(220, 2).data(), "HKSYN:0:2+2'");
  HKEND_Dialogende end(QStringLiteral("4711"));
  end.setSegmentNumber(3);
  EXPECT_EQ(end.data(), "HKEND:3:1+4711'");
}

}  // namespace
