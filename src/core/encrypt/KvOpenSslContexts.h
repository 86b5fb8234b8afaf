#pragma once

#include <openssl/evp.h>

#include <memory>

// Owning handles for OpenSSL's digest and cipher contexts, freed on every path out.
struct KvEvpMdContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using KvEvpMdContext = std::unique_ptr<EVP_MD_CTX, KvEvpMdContextDeleter>;

struct KvEvpCipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using KvEvpCipherContext = std::unique_ptr<EVP_CIPHER_CTX, KvEvpCipherContextDeleter>;
