#include "KvCFileEncryptDecrypt.h"
#include "KvCFileHashManager.h"

#include <benchmark/benchmark.h>

// Whole files are encrypted in memory in one pass; these show the throughput a save of a large
// store file gets, and that of hashing an attachment.
static void BM_EncryptData(benchmark::State& state) {
  const QByteArray clear(state.range(0), 'k');
  const KvCFileEncryptDecrypt crypt;
  for (auto _ : state)
    benchmark::DoNotOptimize(crypt.encryptDataWithPasswordError(clear, "password"));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncryptData)->Arg(1 << 10)->Arg(1 << 20)->Arg(16 << 20);

static void BM_DecryptData(benchmark::State& state) {
  const KvCFileEncryptDecrypt crypt;
  const QByteArray encrypted =
      crypt.encryptDataWithPasswordError(QByteArray(state.range(0), 'k'), "password");
  for (auto _ : state)
    benchmark::DoNotOptimize(crypt.decryptDataWithPasswordError(encrypted, "password"));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecryptData)->Arg(1 << 10)->Arg(1 << 20)->Arg(16 << 20);

static void BM_Sha256OfData(benchmark::State& state) {
  const QByteArray data(state.range(0), 'h');
  const KvCFileHashManager manager;
  for (auto _ : state)
    benchmark::DoNotOptimize(manager.SHA256HashOfDataSize(data.constData(), quint32(data.size())));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Sha256OfData)->Arg(1 << 20);

BENCHMARK_MAIN();
