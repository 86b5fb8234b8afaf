#pragma once

#include "BRCryptoError.h"

#include <exception>
#include <new>
#include <string>
#include <utility>

// What the cryptography raises inside the library. It never leaves the library: every public
// operation of `BRCrypto` runs its body through `guard`, which turns the exception into a
// `BRCryptoError` in the caller's optional error slot and returns an empty result.
class BRCryptoException : public std::exception {
 public:
  BRCryptoException(const QString& name, const QString& reason);

  const BRCryptoError& error() const { return m_error; }
  const char* what() const noexcept override { return m_what.c_str(); }

  // Runs `body`; on an exception reports it to `error` and returns a value-initialised result
  // (std::nullopt, false, an empty buffer). Memory exhaustion is reported as "OutOfMemory".
  template <typename Body>
  static auto guard(BRCryptoError* error, Body&& body) -> decltype(body()) {
    try {
      return std::forward<Body>(body)();
    } catch (const BRCryptoException& exception) {
      BRCryptoError::report(error, exception.error());
    } catch (const std::bad_alloc&) {
      BRCryptoError::report(error, outOfMemory());
    } catch (const std::exception& exception) {
      BRCryptoError::report(error, unexpected(exception));
    }
    return decltype(body()){};
  }

 private:
  static BRCryptoError outOfMemory();
  static BRCryptoError unexpected(const std::exception& exception);

  BRCryptoError m_error;
  std::string m_what;
};
