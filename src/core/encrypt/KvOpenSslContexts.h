#pragma once

#include "OpenSslHandle.h"

#include <openssl/evp.h>

#include <memory>

// Owning handles for OpenSSL's digest and cipher contexts, freed on every path out.
using KvEvpMdContext = kvp::OpenSslHandle<EVP_MD_CTX, EVP_MD_CTX_free>;
using KvEvpCipherContext = kvp::OpenSslHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
