/*
 * Grows a TLV tree one child at a time and searches it depth-first, in the order the children were
 * added.
 */
#include "KvSmartCard_TLV_Object.h"

void KvSmartCard_TLV_Object::addChildObject(std::unique_ptr<KvSmartCard_TLV_Object> child) {
  if (child) children_.push_back(std::move(child));
}

const KvSmartCard_TLV_Object* KvSmartCard_TLV_Object::findChildWithTag(quint64 tag,
                                                                       bool recursive) const {
  for (const auto& child : children_) {
    if (child->tag() == tag) return child.get();
    if (recursive) {
      // The pointer found stays valid only while the tree lives.
      if (const auto* found = child->findChildWithTag(tag, true)) return found;
    }
  }
  return nullptr;
}
