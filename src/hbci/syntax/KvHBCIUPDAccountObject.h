#pragma once

#include <QtCore/QString>

#include <optional>

// One account of the user parameter data, as the order segments read it. The parser's
// user-parameter part completes it; a plain value object (absent fields are none).
class KvHBCIUPDAccountObject {
 public:
  std::optional<QString> accountID;
  std::optional<QString> subaccount_mark;
  std::optional<QString> country_code;  // numeric text, "280"
  std::optional<QString> bank_id;
  std::optional<QString> iban;
  std::optional<QString> bic;
  std::optional<QString> customer_id;
  std::optional<QString> account_holder_name;
};
