/*
 * Matches parameters to declared keys by position: the first key of the declaration gets the first
 * list entry, and so on.
 */
#include "DEG_ParameterChallengeKlasse.h"

#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"

const KvHBCIGroupDeclaration* DEG_ParameterChallengeKlasse::declaration() const {
  return &KvHBCIDeclarations::parameterChallengeKlasse();
}

KvHBCIElement DEG_ParameterChallengeKlasse::value(const char* key) const {
  qsizetype index = 0;
  for (const KvHBCIElementDeclaration& position : declaration()->elements) {
    if (position.key == key) {
      // With two parameters the third key has index 2, so 2 < 2 fails and it is omitted.
      return index < parameter_.size() ? KvHBCIElement::text(parameter_[index])
                                       : KvHBCIElement::omitted();
    }
    ++index;
  }
  return KvHBCIElement::omitted();
}
