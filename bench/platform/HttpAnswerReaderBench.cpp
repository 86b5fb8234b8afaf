// Reading an answer with a 64 KiB head, handed over whole and a byte at a time (as a server that
// sends tiny TLS records makes it): the two should cost about the same.
#include "HttpAnswerReader.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray answerWithALargeHead() {
  QByteArray head = "HTTP/1.1 200 OK\r\n";
  while (head.size() < kvp::HttpAnswerReader::kMaximumHeadSize - 100)
    head += "X-Field: " + QByteArray(60, 'a') + "\r\n";
  return head + "Content-Length: 2\r\n\r\nok";
}

void BM_LargeHeadWhole(benchmark::State& state) {
  const QByteArray answer = answerWithALargeHead();
  for (auto _ : state) {
    kvp::HttpAnswerReader reader(1024);
    benchmark::DoNotOptimize(reader.feed(answer));
  }
}
BENCHMARK(BM_LargeHeadWhole)->Unit(benchmark::kMillisecond);

void BM_LargeHeadByteByByte(benchmark::State& state) {
  const QByteArray answer = answerWithALargeHead();
  for (auto _ : state) {
    kvp::HttpAnswerReader reader(1024);
    for (qsizetype at = 0; at < answer.size(); ++at)
      benchmark::DoNotOptimize(reader.feed(QByteArrayView(answer).sliced(at, 1)));
  }
}
BENCHMARK(BM_LargeHeadByteByByte)->Unit(benchmark::kMillisecond);

}  // namespace
