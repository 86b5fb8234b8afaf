// The answer parser against a raw pass over the same bytes that finds every unescaped separator
// and reads every byte once, the content of binary elements included (the parser reads the
// segments inside the encrypted data and copies out a statement's MT940): a dialog-init answer
// in its encryption envelope, a 2 MB statement answer, and junk at 8 MB against 1 MB.
// Pairs: "<case>/Ours" and "<case>/Base".
#include "KvHBCIError.h"
#include "KvHBCIMessageParser.h"

#include <benchmark/benchmark.h>

#include <QtCore/QByteArray>

namespace {

QByteArray binary(const QByteArray& data) {
  return "@" + QByteArray::number(data.size()) + "@" + data;
}

QByteArray join(const QList<QByteArray>& segments) {
  QByteArray body;
  for (const QByteArray& s : segments) body += s + "'";
  return body;
}

// A message as the bank sends it: head, encryption head, the segments inside the encrypted
// data, trailer.
QByteArray envelope(const QList<QByteArray>& segments) {
  const QByteArray inner = join(segments);
  return "HNHBK:1:3+000000000000+300+dlg+1'"
         "HNVSK:998:3+PIN:1+998+1+2::sys+1:20240101:120000+2:2:13:@8@00000000:5:1+280:12030000:"
         "user1:V:0:0+0'"
         "HNVSD:999:1+" +
         binary(inner) + "'HNHBS:99:1+1'";
}

QByteArray dialogInit() {
  QList<QByteArray> s = {"HIRMG:3:2+0010::Nachricht entgegengenommen.",
                         "HIRMS:4:2:4+3920::Verfahren:942:944",
                         "HIBPA:5:3:4+12+280:12030000+Testbank+60+1+300+0",
                         "HIKOM:6:4:4+280:12030000+1+3:banking.example/fints",
                         "HISHV:7:3:4+N+PIN:1",
                         "HIUPA:8:4:4+user1+3+0"};
  // 60 parameter segments, of the kinds a bank lists.
  const QList<QByteArray> parameters = {
      "HITANS:%1:5:4+1+1+1+J:N:0:942:2:MTAN2:mobileTAN::mobile "
      "TAN:6:1:SMS:2048::J:1:0:N:0:2:N:J:00:1:1",
      "HIUEBS:%1:5:4+1+1+1+14:51:53:54:67:69",
      "HIKAZS:%1:5:4+1+1+360:J:N",
      "HISALS:%1:5:4+3+1+1",
      "HISPAS:%1:1:4+1+1+0+J:N:N:urn?:iso?:std?:iso?:20022?:tech?:xsd?:pain.001.001.03",
      "HICCSS:%1:1:4+1+1+1",
  };
  for (int i = 0; i < 60; ++i)
    s.append(
        QByteArray(parameters.at(i % parameters.size())).replace("%1", QByteArray::number(10 + i)));
  for (int i = 0; i < 20; ++i)
    s.append("HIUPD:" + QByteArray::number(80 + i) +
             ":6:4+1234567::280:12030000+DE02120300000000202051+user1+1+EUR+Max "
             "Muster++Giro++HKSAL:1+HKKAZ:1+HKSPA:1");
  return envelope(s);
}

QByteArray statement() {
  QByteArray mt940;
  while (mt940.size() < 2 * 1024 * 1024)
    mt940 +=
        "\r\n:61:2401020102DR12,34NTRFNONREF//x\r\n:86:020?00UEBERWEISUNG?20Zweck?30BANK?31KONTO";
  return envelope({"HIRMG:3:2+0010::ok", "HIKAZ:4:7:3+" + binary(mt940)});
}

// Finds every unescaped separator; the content of a binary element is read once as well, with
// the same scan: the least any reader of these answers must do.
qsizetype rawPass(const char* p, qsizetype n) {
  qsizetype separators = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char c = p[i];
    if (c == '?') {
      ++i;
    } else if (c == '+' || c == ':' || c == '\'') {
      ++separators;
    } else if (c == '@') {
      qsizetype j = i + 1;
      qsizetype len = 0;
      while (j < n && p[j] >= '0' && p[j] <= '9') len = len * 10 + (p[j++] - '0');
      if (j < n && p[j] == '@' && len < n - j) {
        separators += rawPass(p + j + 1, len);
        i = j + len;
      }
    }
  }
  return separators;
}

qsizetype rawPass(const QByteArray& bytes) { return rawPass(bytes.constData(), bytes.size()); }

void parse(benchmark::State& state, const QByteArray& bytes) {
  for (auto _ : state) {
    KvHBCIMessageParser parser;
    std::shared_ptr<KvHBCIError> error;
    auto result = parser.parseMessagesError(bytes, &error);
    if (!result) {
      const std::string reason = error ? error->error_description().toStdString() : std::string();
      state.SkipWithError(reason.c_str());
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

void raw(benchmark::State& state, const QByteArray& bytes) {
  for (auto _ : state) benchmark::DoNotOptimize(rawPass(bytes));
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

QByteArray junk(qsizetype size) {
  // Unknown segments and resynchronisation junk, repeated.
  const QByteArray unit = "HIXYZ:1:1+a?'b+@3@x'y+c'zzzzzzzzzzzzHIABC:2:1+q'";
  QByteArray out;
  while (out.size() < size) out += unit;
  return out;
}

const QByteArray& dialogInitBytes() {
  static const QByteArray b = dialogInit();
  return b;
}
const QByteArray& statementBytes() {
  static const QByteArray b = statement();
  return b;
}
const QByteArray& junk1() {
  static const QByteArray b = junk(1 << 20);
  return b;
}
const QByteArray& junk8() {
  static const QByteArray b = junk(8 << 20);
  return b;
}

void DialogInit_Ours(benchmark::State& s) { parse(s, dialogInitBytes()); }
void DialogInit_Base(benchmark::State& s) { raw(s, dialogInitBytes()); }
void Statement_Ours(benchmark::State& s) {
  // The statement must really be read: the MT940 inside the encrypted data comes out whole.
  KvHBCIMessageParser parser;
  const auto result = parser.parseMessagesError(statementBytes(), nullptr);
  const QVariantList inner =
      result ? result->at(2).value(QStringLiteral("CryptedSegments_Array")).toList()
             : QVariantList();
  if (inner.size() != 2 || inner.at(1)
                                   .toMap()
                                   .value(QStringLiteral("HIKAZ_GebuchteUmsaetzeAsString"))
                                   .toString()
                                   .size() < 2 * 1024 * 1024) {
    s.SkipWithError("the statement is not read whole");
    return;
  }
  parse(s, statementBytes());
}
void Statement_Base(benchmark::State& s) { raw(s, statementBytes()); }
// The per-byte cost must not grow with the size: one 8 MB answer against eight 1 MB answers.
void Junk8MB_Ours(benchmark::State& s) { parse(s, junk8()); }
void Junk8MB_Base(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < 8; ++i) {
      KvHBCIMessageParser parser;
      auto result = parser.parseMessagesError(junk1(), nullptr);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetBytesProcessed(state.iterations() * 8 * junk1().size());
}

BENCHMARK(DialogInit_Ours)->Name("DialogInit/Ours");
BENCHMARK(DialogInit_Base)->Name("DialogInit/Base");
BENCHMARK(Statement_Ours)->Name("Statement2MB/Ours");
BENCHMARK(Statement_Base)->Name("Statement2MB/Base");
BENCHMARK(Junk8MB_Ours)->Name("Junk8MBvs8x1MB/Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Junk8MB_Base)->Name("Junk8MBvs8x1MB/Base")->Unit(benchmark::kMillisecond);

}  // namespace
