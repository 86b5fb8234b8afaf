// The answer parser against a raw pass over the same bytes (every unescaped separator found,
// binaries skipped): a dialog-init answer, a 2 MB statement answer, and junk at 1 MB and 8 MB.
#include "KvHBCIMessageParser.h"

#include <benchmark/benchmark.h>

#include <QtCore/QByteArray>

namespace {

QByteArray binary(const QByteArray& data) { return "@" + QByteArray::number(data.size()) + "@" + data; }

QByteArray frame(const QList<QByteArray>& segments) {
  QByteArray body;
  for (const QByteArray& s : segments) body += s + "'";
  // Flat, so that the raw pass sees the same segments the parser reads.
  const QByteArray rest = body + "HNHBS:99:1+1'";
  const QByteArray head = "HNHBK:1:3+000000000000+300+dlg+1'";
  return head + rest;
}

QByteArray dialogInit() {
  QList<QByteArray> s = {"HIRMG:3:2+0010::Nachricht entgegengenommen.", "HIRMS:4:2:4+3920::Verfahren:942:944",
                         "HIBPA:5:3:4+12+280:12030000+Testbank+60+1+300+0",
                         "HIKOM:6:4:4+280:12030000+1+3:banking.example/fints", "HISHV:7:3:4+N+PIN:1",
                         "HIUPA:8:4:4+user1+3+0"};
  for (int i = 0; i < 60; ++i)
    s.append("HITANS:" + QByteArray::number(10 + i) +
             ":5:4+1+1+1+J:N:0:942:2:MTAN2:mobileTAN::mobile TAN:6:1:SMS:2048::J:1:0:N:0:2:N:J:00:1:1");
  for (int i = 0; i < 20; ++i)
    s.append("HIUPD:" + QByteArray::number(80 + i) +
             ":6:4+1234567::280:12030000+DE02120300000000202051+user1+1+EUR+Max Muster++Giro++HKSAL:1+HKKAZ:1+HKSPA:1");
  return frame(s);
}

QByteArray statement() {
  QByteArray mt940;
  while (mt940.size() < 2 * 1024 * 1024)
    mt940 += "\r\n:61:2401020102DR12,34NTRFNONREF//x\r\n:86:020?00UEBERWEISUNG?20Zweck?30BANK?31KONTO";
  return frame({"HIRMG:3:2+0010::ok", "HIKAZ:4:7:3+" + binary(mt940)});
}

// Finds every unescaped separator and skips binary elements: the least any reader must do.
qsizetype rawPass(const QByteArray& bytes) {
  qsizetype separators = 0;
  const char* p = bytes.constData();
  const qsizetype n = bytes.size();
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
      if (j < n && p[j] == '@') i = j + len;
    }
  }
  return separators;
}

void parse(benchmark::State& state, const QByteArray& bytes) {
  for (auto _ : state) {
    KvHBCIMessageParser parser;
    auto result = parser.parseMessagesError(bytes, nullptr);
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

const QByteArray& dialogInitBytes() { static const QByteArray b = dialogInit(); return b; }
const QByteArray& statementBytes() { static const QByteArray b = statement(); return b; }
const QByteArray& junk1() { static const QByteArray b = junk(1 << 20); return b; }
const QByteArray& junk8() { static const QByteArray b = junk(8 << 20); return b; }

void BM_DialogInitParse(benchmark::State& s) { parse(s, dialogInitBytes()); }
void BM_DialogInitRaw(benchmark::State& s) { raw(s, dialogInitBytes()); }
void BM_StatementParse(benchmark::State& s) { parse(s, statementBytes()); }
void BM_StatementRaw(benchmark::State& s) { raw(s, statementBytes()); }
void BM_Junk1MB(benchmark::State& s) { parse(s, junk1()); }
void BM_Junk8MB(benchmark::State& s) { parse(s, junk8()); }

BENCHMARK(BM_DialogInitParse);
BENCHMARK(BM_DialogInitRaw);
BENCHMARK(BM_StatementParse);
BENCHMARK(BM_StatementRaw);
BENCHMARK(BM_Junk1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Junk8MB)->Unit(benchmark::kMillisecond);

}  // namespace


