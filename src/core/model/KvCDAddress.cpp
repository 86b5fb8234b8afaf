/*
 * Builds the display texts of an address, with the country's name taken from the installed bank
 * detail services, and logs its deletion.
 */
#include "KvCDAddress.h"

#include "KvCDBankDetailServices.h"
#include "KvCDContact.h"

void KvCDAddress::prepareForDeletion() {
  KvCDAddressBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}

QString KvCDAddress::address_type_for_gui() const {
  return KvCDContact::localizedLabelTypeForTypeString(address_type());
}

QString KvCDAddress::shortDescription() const {
  QStringList lines;
  for (const QString& part : {street(), zip(), city(), state()})
    if (!part.isEmpty()) lines.append(part);
  if (!country().isEmpty()) {
    const auto services = KvCDBankDetailServices::installed();
    // The stored ISO code stands in when the registry has no entry for it.
    const auto registered = services ? services->countryForIsoCode(country()) : std::nullopt;
    lines.append(registered ? registered->name : country());
  }
  return lines.join(QLatin1Char('\n'));
}
