// libFuzzer entry: chip-card TLV bytes through the parser, as a list and as a single object, and a
// search through every tree it builds.
#include "KvSmartCard_TLV_Object.h"
#include "KvSmartCard_TLV_Parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto list = KvSmartCard_TLV_Parser::parseTlvList(data, size);
  for (const auto& object : list) object->findChildWithTag(0x5A, true);
  KvSmartCard_TLV_Parser::parseSingleTlvObject(data, size);
  return 0;
}
