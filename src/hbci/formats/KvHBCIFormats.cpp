#include "KvHBCIFormats.h"

#include "KvDTAUSConversion.h"
#include "KvDTAUSConverter.h"

namespace KvHBCIFormats {

void install() {
  KvDTAUSConversion::installConverter(&KvDTAUSConverter::stringToDTAUS);
}

}  // namespace KvHBCIFormats
