#include "KvBankInfoBank.h"

#include <utility>

KvBankInfoBank::KvBankInfoBank(QString bankID, QString bic, QString name, QString city,
                               bool markedToDelete)
    : bankID_(std::move(bankID)),
      bic_(std::move(bic)),
      name_(std::move(name)),
      city_(std::move(city)),
      markedToDelete_(markedToDelete) {}
