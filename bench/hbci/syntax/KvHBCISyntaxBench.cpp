// Speed of the FinTS writer against the plain Qt operations it competes with. Each pair is
// named "<case>/Ours" and "<case>/Qt"; the main prints the ratio of the two.
#include "DEG_BenutzerdefinierteSignatur.h"
#include "DEG_Kreditinstitutskennung.h"
#include "HNSHA_Signaturabschluss.h"
#include "HNSHK_Signaturkopf.h"
#include "KvBase64.h"
#include "KvHBCIMessage.h"
#include "KvHBCISecurityProfile.h"
#include "KvHBCISegmentHKKAZ.h"
#include "KvHBCISegmentHKTAN.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCIWireWriter.h"
#include "KvHBCI_HKKAZ_JobValues.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Times message building, serialising, escaping and Base64 work beside plain Qt calls fed with
// equal input. pinTanMessage supplies the message cases, mebibyteOfText the escaping and mebibyte
// the Base64 pairs; the last two use fixed random seeds, so both halves of a pair get the same
// data. Input is prepared before the state loop and so stays out of the time, except in
// Message_Ours, where building the message is part of what is measured. The registrations at the
// end give both halves of a pair the same text before the slash.
std::unique_ptr<KvHBCIMessage> pinTanMessage() {
  KvHBCISecurityProfile profile;
  profile.setTanProcessType(2);
  profile.setDefaultTANmethod(QStringLiteral("920"));
  const auto bank = std::make_shared<DEG_Kreditinstitutskennung>(280, QStringLiteral("10050000"));
  auto message = std::make_unique<KvHBCIMessage>(
      300, profile, nullptr, std::nullopt, 3, QStringLiteral("dialog-4711"), QStringLiteral("sys"),
      bank, QStringLiteral("user"));
  // Head and tail carry the same reference, 4711, which is how FinTS ties the two ends of a
  // signature together; change both or neither.
  message->addSignatureHeadTail(
      std::make_shared<HNSHK_Signaturkopf>(300, profile, nullptr, std::nullopt,
                                           QStringLiteral("4711"), QStringLiteral("sys"), bank,
                                           QStringLiteral("user")),
      std::make_shared<HNSHA_Signaturabschluss>(300, QStringLiteral("4711"), std::nullopt,
                                                std::make_shared<DEG_BenutzerdefinierteSignatur>(
                                                    kvp::SecureBuffer(u"12345"), std::nullopt)));
  KvHBCIUPDAccountObject account;
  account.accountID = QStringLiteral("1234567890");
  account.country_code = QStringLiteral("280");
  account.bank_id = QStringLiteral("10050000");
  KvHBCI_HKKAZ_JobValues values;
  // A fixed day at noon UTC, so this value depends neither on the day of the run nor on the
  // machine's time zone.
  values.minDatum = QDateTime(QDate(2024, 1, 1), QTime(12, 0), QTimeZone::utc());
  message->addSegment(std::make_shared<KvHBCISegmentHKKAZ>(6, values, account, std::nullopt));
  message->addSegment(KvHBCISegmentHKTAN::create(
      300, 5, QStringLiteral("HKKAZ"), 4, nullptr, std::nullopt, std::nullopt, std::nullopt,
      std::nullopt, std::nullopt, nullptr, std::nullopt, nullptr, QStringLiteral("Handy")));
  return message;
}

void Message_Ours(benchmark::State& state) {
  for (auto _ : state) {
    // Built anew in each pass, so the time covers creating the segments as well as writing them.
    const auto message = pinTanMessage();
    benchmark::DoNotOptimize(message->data());
  }
}

void Message_Qt(benchmark::State& state) {
  // The same bytes, in the pieces a writer would append them, into a reserved buffer.
  const QByteArray whole = pinTanMessage()->data();
  QList<QByteArray> pieces;
  // mid() stops at the end of the data, so the last piece holds the remainder: 20 bytes would give
  // pieces of 8, 8 and 4.
  for (qsizetype i = 0; i < whole.size(); i += 8) {
    pieces.append(whole.mid(i, 8));
  }
  for (auto _ : state) {
    QByteArray out;
    // With the full size reserved the appends do not reallocate, but the one allocation per pass
    // is still timed, because out is local to the loop.
    out.reserve(whole.size());
    for (const QByteArray& p : pieces) {
      out.append(p);
    }
    benchmark::DoNotOptimize(out);
  }
}

// Serialising alone, of a message already built (the dialog sends the same message again after
// the TAN was entered).
void MessageData_Ours(benchmark::State& state) {
  const auto message = pinTanMessage();
  for (auto _ : state) {
    benchmark::DoNotOptimize(message->data());
  }
}

// The baseline is the same as for Message: the appends do not depend on whether the message was
// built inside or outside the loop.
void MessageData_Qt(benchmark::State& state) { Message_Qt(state); }

QString mebibyteOfText() {
  std::mt19937 rng(18);
  QString text;
  text.reserve(1 << 20);
  const QString specials = QStringLiteral("?+:'@");
  for (int i = 0; i < (1 << 20); ++i) {
    // About one character in 100, some 10,500 of the 1,048,576, is one of the five specials; the
    // others are lowercase letters.
    text.append(rng() % 100 == 0 ? specials[static_cast<int>(rng() % 5)]
                                 : QChar(u'a' + static_cast<char16_t>(rng() % 26)));
  }
  return text;
}

void Escape_Ours(benchmark::State& state) {
  // Escaped straight into the wire buffer, as the writer does; the buffer keeps its capacity
  // between runs as a segment buffer would (a fresh 1 MiB block per run measures page faults).
  const QString text = mebibyteOfText();
  QByteArray out;
  // Twice the length leaves room even if each character gained one escape character.
  out.reserve(text.size() * 2);
  for (auto _ : state) {
    // resize(0) drops the contents but keeps the block; without it the output would grow with each
    // pass.
    out.resize(0);
    KvHBCIWireWriter::appendEscapedLatin1(text, &out);
    benchmark::DoNotOptimize(out.constData());
  }
}

void Escape_Qt(benchmark::State& state) {
  const QString text = mebibyteOfText();
  for (auto _ : state) {
    // Conversion alone, with no escaping, into a new array per pass.
    benchmark::DoNotOptimize(text.toLatin1());
  }
}

QByteArray mebibyte() {
  std::mt19937 rng(7);
  // Leaving the bytes uninitialised is fine because the loop below writes each of them before the
  // array is returned.
  QByteArray data(1 << 20, Qt::Uninitialized);
  for (char& c : data) {
    c = static_cast<char>(rng());
  }
  return data;
}

void Base64Encode_Ours(benchmark::State& state) {
  const QByteArray data = mebibyte();
  for (auto _ : state) {
    benchmark::DoNotOptimize(KvBase64::base64Encoding(data));
  }
}

void Base64Encode_Qt(benchmark::State& state) {
  const QByteArray data = mebibyte();
  for (auto _ : state) {
    // The same result type: a text.
    benchmark::DoNotOptimize(QString::fromLatin1(data.toBase64()));
  }
}

void Base64Decode_Ours(benchmark::State& state) {
  // Encoded by Qt, so the decoder's input does not depend on our own encoder: 1,048,576 bytes
  // become 1,398,104 characters.
  const QString text = QString::fromLatin1(mebibyte().toBase64());
  for (auto _ : state) {
    benchmark::DoNotOptimize(KvBase64::dataWithBase64EncodedString(text));
  }
}

void Base64Decode_Qt(benchmark::State& state) {
  const QString text = QString::fromLatin1(mebibyte().toBase64());
  for (auto _ : state) {
    // fromBase64 takes bytes, so the conversion from text is timed too; both halves start from a
    // QString.
    benchmark::DoNotOptimize(QByteArray::fromBase64(text.toLatin1()));
  }
}

}  // namespace

BENCHMARK(Message_Ours)->Name("Message/Ours");
BENCHMARK(Message_Qt)->Name("Message/Qt");
BENCHMARK(MessageData_Ours)->Name("MessageData/Ours");
BENCHMARK(MessageData_Qt)->Name("MessageData/Qt");
BENCHMARK(Escape_Ours)->Name("Escape/Ours");
BENCHMARK(Escape_Qt)->Name("Escape/Qt");
BENCHMARK(Base64Encode_Ours)->Name("Base64Encode/Ours");
BENCHMARK(Base64Encode_Qt)->Name("Base64Encode/Qt");
BENCHMARK(Base64Decode_Ours)->Name("Base64Decode/Ours");
BENCHMARK(Base64Decode_Qt)->Name("Base64Decode/Qt");
