#pragma once

#include <QtCore/QString>

#include <optional>

// The online settings of a banking account, as the transfer between own accounts reads them.
// The dialog subsystem completes it; a plain value object.
class KvHBCIOnlineAccountSettings {
 public:
  std::optional<QString> account_id;
  std::optional<QString> country;  // numeric text, "280"
  std::optional<QString> bank_id;
};
