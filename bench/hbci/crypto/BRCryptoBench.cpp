// Triple-DES CBC and RIPEMD-160 over 1 MiB: our implementations beside OpenSSL's.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>

#include "BRCrypto.h"
#include "BRDES.h"

namespace {

// 1 << 20 is 1,048,576 bytes, exactly 131,072 DES blocks of 8 bytes. Keep it a multiple of 8: the
// OpenSSL run switches padding off and never finalises.
constexpr qsizetype kMiB = 1 << 20;

QByteArray message() {
  QByteArray data(kMiB, Qt::Uninitialized);
  for (qsizetype i = 0; i < data.size(); ++i) {
    // Every byte is written here, which the uninitialised array needs. The values start 7, 38, 69
    // and wrap at 256; since 31 is odd, all 256 byte values occur in each run of 256 positions.
    data[i] = static_cast<char>((i * 31 + 7) & 0xFF);
  }
  return data;
}

const QByteArray kKey1 = QByteArray::fromHex("0123456789ABCDEF");
const QByteArray kKey2 = QByteArray::fromHex("FEDCBA9876543210");
const QByteArray kIV(8, '\0');

void TripleDESCBCOurs(benchmark::State& state) {
  const QByteArray data = message();
  for (auto _ : state) {
    auto result = BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
        data, kKey1, kKey2, BRCrypto::kModeCBC, kIV, BRCrypto::kPaddingZero);
    if (!result) {
      state.SkipWithError("encryption failed");
      return;
    }
    benchmark::DoNotOptimize(result->data());
  }
  state.SetBytesProcessed(state.iterations() * kMiB);
}

// Lets unique_ptr free the context on every way out, including the early return after an error.
struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

void TripleDESCBCOpenSSL(benchmark::State& state) {
  const QByteArray data = message();
  // EVP_des_ede_cbc takes one 16-byte key: the first half serves the first and third DES pass, the
  // second half the middle one. Joining the two 8-byte keys gives that layout.
  const QByteArray key = kKey1 + kKey2;
  // An update may write up to one block less a byte beyond its input, so the buffer has room to
  // spare.
  QByteArray out(kMiB + 16, Qt::Uninitialized);
  const std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
  for (auto _ : state) {
    int written = 0;
    // Initialising in each pass puts the IV back; otherwise CBC would chain on from the last block
    // of the previous pass. With whole blocks and no padding, the update writes all of the output.
    if (EVP_EncryptInit_ex(context.get(), EVP_des_ede_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(kIV.constData())) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(data.constData()),
                          static_cast<int>(data.size())) != 1) {
      state.SkipWithError("OpenSSL triple DES unavailable");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kMiB);
}

void RIPEMD160Ours(benchmark::State& state) {
  const QByteArray data = message();
  for (auto _ : state) {
    auto digest = BRCrypto::RIPEMD160(data);
    benchmark::DoNotOptimize(digest->data());
  }
  state.SetBytesProcessed(state.iterations() * kMiB);
}

struct DigestDeleter {
  void operator()(EVP_MD* digest) const { EVP_MD_free(digest); }
};

void RIPEMD160OpenSSL(benchmark::State& state) {
  const QByteArray data = message();
  // Fetched once before the loop, so the algorithm lookup is not timed. The result is null if no
  // loaded provider offers RIPEMD-160.
  const std::unique_ptr<EVP_MD, DigestDeleter> ripemd(EVP_MD_fetch(nullptr, "RIPEMD160", nullptr));
  if (!ripemd) {
    state.SkipWithError("OpenSSL RIPEMD-160 unavailable");
    return;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  for (auto _ : state) {
    unsigned int size = 0;
    // Does initialisation, update and finalisation in one call and stores the digest length, 20
    // bytes, in size.
    if (EVP_Digest(data.constData(), static_cast<std::size_t>(data.size()), digest, &size,
                   ripemd.get(), nullptr) != 1) {
      state.SkipWithError("OpenSSL RIPEMD-160 failed");
      return;
    }
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * kMiB);
}

}  // namespace

BENCHMARK(TripleDESCBCOurs)->Name("TripleDES_CBC_1MiB/Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TripleDESCBCOpenSSL)->Name("TripleDES_CBC_1MiB/OpenSSL")->Unit(benchmark::kMillisecond);
BENCHMARK(RIPEMD160Ours)->Name("RIPEMD160_1MiB/Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(RIPEMD160OpenSSL)->Name("RIPEMD160_1MiB/OpenSSL")->Unit(benchmark::kMillisecond);
