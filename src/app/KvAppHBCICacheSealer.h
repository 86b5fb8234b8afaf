#pragma once

#include "KvCBankingContextKeyRegistrar.h"
#include "KvHBCICacheFileSealer.h"

// Keeps a database's FinTS cache files encrypted at rest with its banking file password, in the
// program's file encryption format (the format of the database's other resource files). While
// the database has no password the files are kept as they are, and a file written before it had
// one is read as it is. Main thread only.
class KvAppHBCICacheSealer : public KvHBCICacheFileSealer {
 public:
  explicit KvAppHBCICacheSealer(KvCBankingContextKeyRegistrar::FilePassword password);

  QByteArray sealed(const QByteArray& clear) const override;
  std::optional<QByteArray> opened(const QByteArray& stored) const override;

 private:
  KvCBankingContextKeyRegistrar::FilePassword m_password;
};
