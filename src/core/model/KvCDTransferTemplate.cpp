/*
 * Logs the deletion of a template and converts its dictionary to and from the archived bytes.
 */
#include "KvCDTransferTemplate.h"

void KvCDTransferTemplate::prepareForDeletion() {
  KvCDTransferTemplateBase::prepareForDeletion();
  logDeletionOfKind(EntityName);
}

std::optional<QVariantMap> KvCDTransferTemplate::infoDictionary() const {
  return dictionaryFromArchive(info_dict());
}

void KvCDTransferTemplate::setInfoDictionary(const std::optional<QVariantMap>& dictionary) {
  // Empty bytes stand for no dictionary, which infoDictionary() reads back as none.
  setInfo_dict(dictionary ? archiveOfDictionary(*dictionary) : QByteArray());
}
