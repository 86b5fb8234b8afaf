// 2048-bit RSA with PKCS #1 v1.5 padding: our bit-serial big-integer arithmetic beside OpenSSL
// with the same key in the same run. The public operation encrypts a 16-byte message key (as
// the banking dialog does); the private operation decrypts it.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>

#include "BRCrypto.h"
#include "BigUnsigned.h"

namespace {

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyContextDeleter {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct BignumDeleter {
  void operator()(BIGNUM* number) const { BN_free(number); }
};

using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextDeleter>;

// One 2048-bit key for the whole run, made by OpenSSL, with its numbers as big-endian bytes.
struct Key {
  Pkey pkey;
  // These stay empty if the key could not be made or a number could not be read; an empty n is how
  // PublicOurs recognises a missing key.
  QByteArray n, e, d;
};

// Returns one number of the key as big-endian bytes, or an empty array if OpenSSL cannot supply
// it.
QByteArray numberParameter(EVP_PKEY* key, const char* name) {
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) return {};
  // Because raw was null, OpenSSL allocated the BIGNUM and the caller must free it, so it gets an
  // owner at once.
  const std::unique_ptr<BIGNUM, BignumDeleter> number(raw);
  // BN_num_bytes counts no leading zero bytes, and BN_bn2bin writes exactly that many. A 2048-bit
  // modulus gives 256 bytes; an exponent of 65537 gives the three bytes 01 00 01.
  QByteArray bytes(BN_num_bytes(number.get()), Qt::Uninitialized);
  BN_bn2bin(number.get(), reinterpret_cast<unsigned char*>(bytes.data()));
  return bytes;
}

const Key& key() {
  // The lambda runs once, at the first call, so both implementations work with the same key. If
  // generation fails, the empty Key is kept and not tried again.
  static const Key made = [] {
    Key k;
    k.pkey.reset(EVP_RSA_gen(2048));
    if (k.pkey) {
      k.n = numberParameter(k.pkey.get(), OSSL_PKEY_PARAM_RSA_N);
      k.e = numberParameter(k.pkey.get(), OSSL_PKEY_PARAM_RSA_E);
      k.d = numberParameter(k.pkey.get(), OSSL_PKEY_PARAM_RSA_D);
    }
    return k;
  }();
  return made;
}

const QByteArray kMessageKey = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");

// Turns a failed encryption into an empty array, which both private-key benchmarks test for.
// OpenSSL therefore decrypts what our code encrypted, which also checks the two against each
// other.
QByteArray ourCiphertext() {
  return BRCrypto::RSAencryptDataWithModulusAndPublicExponentPaddingMode(
             kMessageKey, key().n, key().e, BRCrypto::kRSAPaddingPKCS1)
      .value_or(QByteArray());
}

void PublicOurs(benchmark::State& state) {
  // This test also makes sure the key has been generated before the timed loop starts.
  if (key().n.isEmpty()) {
    state.SkipWithError("no key");
    return;
  }
  for (auto _ : state) {
    const auto ciphertext = BRCrypto::RSAencryptDataWithModulusAndPublicExponentPaddingMode(
        kMessageKey, key().n, key().e, BRCrypto::kRSAPaddingPKCS1);
    if (!ciphertext) {
      state.SkipWithError("encryption failed");
      return;
    }
    benchmark::DoNotOptimize(ciphertext->data());
  }
}

void PrivateOurs(benchmark::State& state) {
  // Encrypted once, ahead of the loop, so only decryption is timed.
  const QByteArray ciphertext = ourCiphertext();
  if (ciphertext.isEmpty()) {
    state.SkipWithError("no key");
    return;
  }
  for (auto _ : state) {
    const auto plaintext = BRCrypto::RSAdecryptDataWithModulusAndPrivateExponentPaddingMode(
        ciphertext, key().n, key().d, BRCrypto::kRSAPaddingPKCS1);
    // An empty optional compares unequal to any value, so this one test catches both a failed
    // decryption and a wrong plaintext, and the dereference below always has a value.
    if (plaintext != kMessageKey) {
      state.SkipWithError("decryption failed");
      return;
    }
    benchmark::DoNotOptimize(plaintext->data());
  }
}

// Gives back a context ready for use or a null one, so callers need only one test. The padding has
// to be set after the init call, because it applies to the operation chosen there.
PkeyContext paddedContext(bool encrypt) {
  PkeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key().pkey.get(), nullptr));
  if (!context) return context;
  const bool ready = (encrypt ? EVP_PKEY_encrypt_init(context.get())
                              : EVP_PKEY_decrypt_init(context.get())) == 1 &&
                     EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) == 1;
  // A half-prepared context is freed here, so the caller sees the same null as when creation
  // failed.
  if (!ready) context.reset();
  return context;
}

void PublicOpenSSL(benchmark::State& state) {
  // paddedContext is called only if there is a key; without one the empty context leads to the
  // same skip.
  const PkeyContext context = key().pkey ? paddedContext(true) : PkeyContext();
  if (!context) {
    state.SkipWithError("OpenSSL RSA unavailable");
    return;
  }
  // A 2048-bit RSA result takes 256 bytes, so 512 leave ample room.
  unsigned char out[512];
  for (auto _ : state) {
    // length is the buffer's capacity going in and the number of bytes written coming out, so it
    // must be set again in each pass.
    std::size_t length = sizeof out;
    if (EVP_PKEY_encrypt(context.get(), out, &length,
                         reinterpret_cast<const unsigned char*>(kMessageKey.constData()),
                         static_cast<std::size_t>(kMessageKey.size())) != 1) {
      state.SkipWithError("OpenSSL encryption failed");
      return;
    }
    benchmark::DoNotOptimize(out);
  }
}

void PrivateOpenSSL(benchmark::State& state) {
  const QByteArray ciphertext = ourCiphertext();
  const PkeyContext context = key().pkey ? paddedContext(false) : PkeyContext();
  if (!context || ciphertext.isEmpty()) {
    state.SkipWithError("OpenSSL RSA unavailable");
    return;
  }
  unsigned char out[512];
  for (auto _ : state) {
    // Without this reset the second pass would offer only 16 bytes of room, the length of the
    // message key decrypted in the first.
    std::size_t length = sizeof out;
    // The plaintext is compared as well as the return code, because a PKCS #1 v1.5 decryption can
    // report success and still deliver other bytes.
    if (EVP_PKEY_decrypt(context.get(), out, &length,
                         reinterpret_cast<const unsigned char*>(ciphertext.constData()),
                         static_cast<std::size_t>(ciphertext.size())) != 1 ||
        QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length)) !=
            kMessageKey) {
      state.SkipWithError("OpenSSL decryption failed");
      return;
    }
    benchmark::DoNotOptimize(out);
  }
}

// The byte-to-integer conversion alone, which computes every power of 256 afresh.
void OS2IPOurs(benchmark::State& state) {
  for (auto _ : state) {
    const BigUnsigned n = BRCrypto::dataToBigUnsigned(key().n);
    // Handing over one block of the number keeps the compiler from dropping the conversion as
    // unused.
    benchmark::DoNotOptimize(n.getBlock(0));
  }
}

void OS2IPOpenSSL(benchmark::State& state) {
  for (auto _ : state) {
    // Passing null makes OpenSSL allocate a new BIGNUM in each pass, so allocation and release are
    // part of the measured time.
    const std::unique_ptr<BIGNUM, BignumDeleter> n(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(key().n.constData()),
                  static_cast<int>(key().n.size()), nullptr));
    benchmark::DoNotOptimize(n.get());
  }
}

}  // namespace

BENCHMARK(OS2IPOurs)->Name("OS2IP_256Bytes/Ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(OS2IPOpenSSL)->Name("OS2IP_256Bytes/OpenSSL")->Unit(benchmark::kMicrosecond);
BENCHMARK(PublicOurs)->Name("RSA2048_Public/Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PublicOpenSSL)->Name("RSA2048_Public/OpenSSL")->Unit(benchmark::kMillisecond);
BENCHMARK(PrivateOurs)->Name("RSA2048_Private/Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PrivateOpenSSL)->Name("RSA2048_Private/OpenSSL")->Unit(benchmark::kMillisecond);
