#pragma once

#include "../syntax/KvHBCITanParameterSource.h"

// Answers the account settings' questions from the shared banking cache
// (KvHBCICacheDataController::defaultHBCICacheController): the user's favourite TAN method and
// the bank's HKTAN procedures per version. `installShared` makes it the settings' source.
class KvHBCICacheTanParameterSource : public KvHBCITanParameterSource {
 public:
  std::optional<QString> favoriteTanMethod(const std::optional<QString>& country,
                                           const std::optional<QString>& bank,
                                           const std::optional<QString>& user,
                                           const std::optional<QString>& context) const override;
  std::optional<QMap<quint64, QVariantList>> hktanProcedures(
      const std::optional<QString>& country, const std::optional<QString>& bank,
      const std::optional<QString>& context) const override;

  static void installShared();
};
