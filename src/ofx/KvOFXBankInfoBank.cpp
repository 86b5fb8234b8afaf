/*
 * Builds a directory bank from name and services; the numbers stay 0.
 */
#include "KvOFXBankInfoBank.h"

#include <utility>

KvOFXBankInfoBank::KvOFXBankInfoBank(QString name, QList<OnlineService> services)
    : name_(std::move(name)), services_(std::move(services)) {}
