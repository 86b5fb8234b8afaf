#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

// Clears KAVARO_TEST_KEY_DERIVATION while it lives: the files written meanwhile derive their
// keys with the shipped counts, which the tests of those counts check against independent
// readers (the test run asks for cheap counts, its programs open hundreds of protected
// databases). The variable is restored as it was.
class ShippedKeyDerivation {
 public:
  static constexpr const char* kVariable = "KAVARO_TEST_KEY_DERIVATION";

  ShippedKeyDerivation()
      : m_wasSet(qEnvironmentVariableIsSet(kVariable)), m_value(qgetenv(kVariable)) {
    qunsetenv(kVariable);
  }
  ~ShippedKeyDerivation() {
    if (m_wasSet) qputenv(kVariable, m_value);
  }
  ShippedKeyDerivation(const ShippedKeyDerivation&) = delete;
  ShippedKeyDerivation& operator=(const ShippedKeyDerivation&) = delete;

 private:
  const bool m_wasSet;
  const QByteArray m_value;
};
