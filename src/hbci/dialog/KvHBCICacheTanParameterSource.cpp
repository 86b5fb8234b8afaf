/*
 * Looks up the user's or the bank's parameter object in the shared cache on each call and keeps no
 * state of its own. Absent cache data becomes an empty optional, which callers can tell from a
 * bank that is cached but lists no HKTAN versions.
 */
#include "KvHBCICacheTanParameterSource.h"

#include "../parser/KvHBCIBPDObject.h"
#include "../parser/KvHBCICacheDataController.h"
#include "../parser/KvHBCIUPDObject.h"
#include "../syntax/KvHBCIKeys.h"

std::optional<QString> KvHBCICacheTanParameterSource::favoriteTanMethod(
    const std::optional<QString>& country, const std::optional<QString>& bank,
    const std::optional<QString>& user, const std::optional<QString>& context) const {
  const auto upd =
      KvHBCICacheDataController::defaultHBCICacheController()
          ->UPDForCountryCodeAndBankCodeAndUserIDContextKey(country, bank, user, context);
  return upd ? upd->favoriteTanMethod() : std::nullopt;
}

std::optional<QMap<quint64, QVariantList>> KvHBCICacheTanParameterSource::hktanProcedures(
    const std::optional<QString>& country, const std::optional<QString>& bank,
    const std::optional<QString>& context) const {
  const auto bpd = KvHBCICacheDataController::defaultHBCICacheController()
                       ->BPDForCountryCodeAndBankCodeContextKey(country, bank, context);
  // No cached bank data gives nullopt; cached data without HKTAN versions gives an empty map
  // below.
  if (!bpd) return std::nullopt;
  QMap<quint64, QVariantList> procedures;
  const auto versions = bpd->availableParameterVersionsForJob(QStringLiteral("HKTAN"));
  if (!versions) return procedures;
  for (const qint64 version : *versions) {
    // The keys are unsigned: a negative version would wrap to a huge number.
    if (version <= 0) continue;
    const auto parameters =
        bpd->getParametersForJobForVersion(QStringLiteral("HKTAN"), quint64(version));
    // A version without parameters still gets its key, with an empty list, so the map shows that
    // the bank listed it.
    procedures.insert(quint64(version),
                      parameters
                          ? parameters->value(KV_HBCI_KEY(TAN_VerfahrensParameter_Array)).toList()
                          : QVariantList());
  }
  return procedures;
}

// The shared_ptr passes to the base class's `install`.
void KvHBCICacheTanParameterSource::installShared() {
  KvHBCITanParameterSource::install(std::make_shared<KvHBCICacheTanParameterSource>());
}
