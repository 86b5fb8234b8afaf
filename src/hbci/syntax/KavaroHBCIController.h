#pragma once

#include <QtCore/QString>

#include <mutex>
#include <optional>

// The banking front controller, as far as the segments need it: the product name and version
// the processing preparation announces. One shared instance; the dialog subsystem completes it.
// Thread-safe: name and version are guarded by a lock.
class KavaroHBCIController {
 public:
  static KavaroHBCIController& defaultHBCIController();

  QString applicationName() const;
  // Stores "BreloraHBCI" instead of an empty text or one longer than 25 characters.
  void setApplicationName(const QString& name);
  QString applicationVersion() const;
  // Stores "1.0.7" instead of an empty text or one longer than 5 characters.
  void setApplicationVersion(const QString& version);

  // Whether two account numbers name the same account: equal, or equal once white space and line
  // ends are trimmed at both ends and every blank removed, or equal once leading zeros are also
  // dropped (a number of zeros only keeps them). False when either is none.
  static bool sameAccountIDID2(const std::optional<QString>& first,
                               const std::optional<QString>& second);

  // Whether a bank takes umlauts in the texts of SEPA documents: every bank but the one whose BIC
  // contains "PBNKDEFF" (a missing BIC included).
  static bool doesBankWithBicAllowUmlautCharactersInSepaMessage(const std::optional<QString>& bic);
  // The characters a bank accepts in SEPA text fields: letters, digits, "':?,- (+.)/" and, where
  // the bank takes them, the German umlauts and "ß".
  static QString sepaCharacterSetForBankWithBIC(const std::optional<QString>& bic);

 private:
  KavaroHBCIController() = default;

  mutable std::mutex mutex_;
  QString applicationName_ = QStringLiteral("BreloraHBCI");
  QString applicationVersion_ = QStringLiteral("1.0.7");
};
