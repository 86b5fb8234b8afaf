#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <memory>
#include <optional>

// What the account settings read of the cached parameter data to derive their HKTAN segment
// version and TAN process type. The parameter caches of the dialog subsystem install their
// implementation at start-up; the least default knows nothing, so both values stay 0 (tests
// install stand-ins).
//
// `installed` may be called from any thread; `install` is meant for start-up (a caller holding
// the old source keeps it alive).
class KvHBCITanParameterSource {
 public:
  KvHBCITanParameterSource() = default;
  virtual ~KvHBCITanParameterSource() = default;
  KvHBCITanParameterSource(const KvHBCITanParameterSource&) = delete;
  KvHBCITanParameterSource& operator=(const KvHBCITanParameterSource&) = delete;

  // The favourite TAN method of the cached user parameter data, or none.
  virtual std::optional<QString> favoriteTanMethod(
      const std::optional<QString>& /*country*/, const std::optional<QString>& /*bank*/,
      const std::optional<QString>& /*user*/, const std::optional<QString>& /*context*/) const {
    return std::nullopt;
  }
  // HKTAN version → the TAN procedures of that version in the cached bank parameter data; none
  // when no bank parameter data are cached.
  virtual std::optional<QMap<quint64, QVariantList>> hktanProcedures(
      const std::optional<QString>& /*country*/, const std::optional<QString>& /*bank*/,
      const std::optional<QString>& /*context*/) const {
    return std::nullopt;
  }

  // The installed source, or the default one.
  static std::shared_ptr<const KvHBCITanParameterSource> installed();
  // Replaces the installed source; null brings back the default one.
  static void install(std::shared_ptr<const KvHBCITanParameterSource> source);
};
