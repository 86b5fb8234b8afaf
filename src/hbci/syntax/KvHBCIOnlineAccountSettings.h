#pragma once

#include <QtCore/QString>

#include <optional>

// The online settings of one banking account as the FinTS library reads them: bank (numeric
// country code as text, bank code), user, customer and account identifiers, and the key of the
// database's banking cache. Each may be none or empty. The dialog subsystem fills it; a plain
// value object.
class KvHBCIOnlineAccountSettings {
 public:
  std::optional<QString> account_id;
  std::optional<QString> country;  // numeric text, "280"
  std::optional<QString> bank_id;
  std::optional<QString> user_id;
  std::optional<QString> customer_id;
  std::optional<QString> context_key;
};
