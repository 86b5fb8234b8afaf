/*
 * Drops the wizard's cached PIN and derives the banking code from the chosen country.
 */
#include "KvWizardInformations.h"

#include "KvAlert.h"
#include "KvCCountry.h"
#include "SecureBuffer.h"

void KvWizardInformations::removeCachedPIN() { cachedPIN.reset(); }

std::optional<qint64> KvWizardInformations::countryCode() const {
  if (!country) return std::nullopt;
  return country->hbci_code();
}
