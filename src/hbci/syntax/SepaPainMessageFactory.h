#pragma once

#include <QtCore/QStringList>

#include <memory>
#include <optional>

class SepaPainMessage;

// Makes the SEPA pain documents of the segments and the answer parser. The banking-formats
// library installs its factory at start-up; the least default makes none (tests install
// stand-ins).
//
// `installed` may be called from any thread; `install` is meant for start-up (a caller holding
// the old factory keeps it alive).
class SepaPainMessageFactory {
 public:
  SepaPainMessageFactory() = default;
  virtual ~SepaPainMessageFactory() = default;
  SepaPainMessageFactory(const SepaPainMessageFactory&) = delete;
  SepaPainMessageFactory& operator=(const SepaPainMessageFactory&) = delete;

  // (transaction type, the bank's data formats or none) → a new document, or null when the
  // formats name no known pain version; null here.
  virtual std::shared_ptr<SepaPainMessage> create(
      std::optional<qint32> transactionType,
      const std::optional<QStringList>& sepaDataFormats) const;

  // The installed factory, or the default one.
  static std::shared_ptr<const SepaPainMessageFactory> installed();
  // Replaces the installed factory; null brings back the default one.
  static void install(std::shared_ptr<const SepaPainMessageFactory> factory);
};
