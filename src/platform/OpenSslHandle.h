#pragma once

#include <memory>

namespace kvp {

// An owning handle for an OpenSSL object, freed with its own function on every path out:
// `OpenSslHandle<X509, X509_free>`.
template <typename T, void (*Free)(T*)>
struct OpenSslFree {
  void operator()(T* object) const { Free(object); }
};
template <typename T, void (*Free)(T*)>
using OpenSslHandle = std::unique_ptr<T, OpenSslFree<T, Free>>;

}  // namespace kvp
