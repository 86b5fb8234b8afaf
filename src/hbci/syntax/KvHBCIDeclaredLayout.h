/*
 * Builds the writer's layout from a declaration: the elements of the requested version in declared
 * order, then trimmed.
 */
#pragma once

#include "KvHBCIDeclarations.h"
#include "KvHBCILayout.h"

template <typename ValueOf>
KvHBCILayout KvHBCIDeclarations::layout(std::span<const KvHBCIElementDeclaration> elements,
                                        quint32 version, KvHBCITrimRule trim,
                                        const ValueOf& value) {
  KvHBCILayout out;
  for (const KvHBCIElementDeclaration& element : elements) {
    /* For an element outside this version, `value` isn't even called. */
    if (element.isIn(version)) {
      out.add(value(element.key));
    }
  }
  out.trimKeepingAtLeast(trim.keepAtLeast);
  return out;
}
