#include "KvOFXAccount.h"

#include <utility>

KvOFXAccount::KvOFXAccount(std::optional<QString> accountDescription, std::optional<QString> bankingAccountID)
    : accountDescription_(std::move(accountDescription)), bankingAccountID_(std::move(bankingAccountID)) {}
