#pragma once

#include "../parser/KvHBCIControllerServices.h"

#include <memory>

class KvBankInfoManager;

// The controller services with the bank directory behind them: the interpreter's name of a bank
// is the directory's main-office name. Safe from any thread (the directory is locked).
class KvHBCIDirectoryControllerServices : public KvHBCIControllerServices {
 public:
  explicit KvHBCIDirectoryControllerServices(std::shared_ptr<KvBankInfoManager> directory);

  std::optional<QString> getMainNameForBankIDAndCountry(
      const std::optional<QString>& bankID, std::optional<qint64> country) const override;

 private:
  std::shared_ptr<KvBankInfoManager> directory_;
};
