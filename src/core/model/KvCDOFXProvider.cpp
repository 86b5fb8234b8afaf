/*
 * Logs its deletion and joins two bank fields into one identifier, such as "12-AB" from fid "12"
 * and org "AB".
 */
#include "KvCDOFXProvider.h"

void KvCDOFXProvider::prepareForDeletion() {
  KvCDOFXProviderBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}

QString KvCDOFXProvider::bankIDIdentifier() const {
  if (fid().isEmpty() || org().isEmpty()) return {};
  return QStringLiteral("%1-%2").arg(fid(), org());
}
