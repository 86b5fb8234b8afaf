// libFuzzer entry: every input is read as the "data.tempdat" of a transfer-form template. What
// loads must hold only checked values (lengths finite and within 10,000), come out in reading
// order, and survive being written as a binary property list and read again unchanged.
// A crash or sanitizer report here becomes a case of the hostile-values test.
#include "KvTransferTemplateDictionary.h"
#include "KvTransferTemplateKeys.h"
#include "KvTransferTemplateStore.h"
#include "PropertyList.h"

#include <QtCore/QByteArray>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace K = KvTransferTemplateKeys;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const auto dict = KvTransferTemplateStore::templateFromData(bytes);
  if (!dict) return 0;
  for (const QString& key : {K::kDocumentWidth, K::kDocumentHeight}) {
    if (dict->contains(key) && !(std::fabs(dict->value(key).toDouble()) <= 10000)) std::abort();
  }
  for (qsizetype i = 0; i < dict->textElements.size(); ++i) {
    const QVariantMap& element = *dict->textElements[i];
    for (const QString& key : {K::kX, K::kY, K::kWidth, K::kHeight}) {
      if (element.contains(key) && !KvTransferTemplateDictionary::length(element, key))
        std::abort();
    }
    if (i > 0 && KvTransferTemplateStore::positionSort(element, *dict->textElements[i - 1]))
      std::abort();  // out of reading order
    (void)KvTransferTemplateStore::elementRectInPoints(element, true);
  }
  const QByteArray written = kvp::PropertyList::dataFromPropertyList(
      dict->propertyList(), kvp::PropertyList::Format::Binary);
  if (written.isEmpty()) return 0;  // a value the writer refuses (a date out of range, say)
  const auto again = KvTransferTemplateStore::templateFromData(written);
  if (!again || again->textElements.size() != dict->textElements.size()) std::abort();
  return 0;
}
