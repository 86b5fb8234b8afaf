// A 32 KiB TLV list shaped like a signature application's file (records of key references,
// algorithm identifiers and certificate data): parsed into objects with look-ups by tag, beside a
// bare loop that walks the same tag and length headers without building objects.
#include <benchmark/benchmark.h>

#include "KvSmartCard_TLV_Object.h"
#include "KvSmartCard_TLV_Parser.h"

namespace {

QByteArray header(const QByteArray& tag, qsizetype length) {
  QByteArray bytes = tag;
  if (length < 0x80) {
    bytes.append(char(length));
  } else if (length < 0x100) {
    bytes.append(char(0x81)).append(char(length));
  } else {
    bytes.append(char(0x82)).append(char(length >> 8)).append(char(length & 0xFF));
  }
  return bytes;
}

QByteArray tlv(const QByteArray& tag, const QByteArray& value) {
  return header(tag, value.size()) + value;
}

QByteArray signatureFile() {
  QByteArray file;
  for (int record = 0; file.size() < 32 * 1024; ++record) {
    QByteArray content;
    content += tlv(QByteArray::fromHex("83"), QByteArray(1, char(record)));
    content += tlv(QByteArray::fromHex("80"), QByteArray::fromHex("0102"));
    content += tlv(QByteArray::fromHex("9F1A"), QByteArray::fromHex("0280"));
    content +=
        tlv(QByteArray::fromHex("A4"), tlv(QByteArray::fromHex("5F20"), QByteArray(24, 'N')) +
                                           tlv(QByteArray::fromHex("5A"), QByteArray(8, 1)));
    content += tlv(QByteArray::fromHex("5F37"), QByteArray(record % 3 == 0 ? 200 : 40, 'k'));
    file += tlv(QByteArray::fromHex("70"), content);
  }
  return file.left(32 * 1024 - 64) + tlv(QByteArray::fromHex("90"), QByteArray(60, 0));
}

const QByteArray kFile = [] {
  // Every record must parse, or the comparison measures nothing.
  QByteArray file = signatureFile();
  // Whole records only: cut at the last record that fits.
  const auto list = KvSmartCard_TLV_Parser::parseTlvList(file);
  qsizetype used = 0;
  for (const auto& object : list) used += qsizetype(object->totalLength());
  return file.left(used);
}();

void TlvObjectsWithLookups(benchmark::State& state) {
  if (kFile.size() < 30 * 1024) return state.SkipWithError("the file did not parse");
  for (auto _ : state) {
    const auto list = KvSmartCard_TLV_Parser::parseTlvList(kFile);
    int found = 0;
    for (const auto& object : list) {
      found += object->findChildWithTag(0x83) != nullptr;
      found += object->findChildWithTag(0x5F20, true) != nullptr;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * kFile.size());
}

// Walks headers only: the least any reader of this data must do.
int walkHeaders(const unsigned char* p, std::size_t size, int depth) {
  int found = 0;
  std::size_t pos = 0;
  while (pos < size) {
    const unsigned char first = p[pos];
    quint64 tag = p[pos++];
    if ((first & 0x1F) == 0x1F) {
      do tag = (tag << 8) | p[pos];
      while (p[pos++] & 0x80);
    }
    std::size_t length = p[pos++];
    if (length & 0x80) {
      const std::size_t count = length & 0x7F;
      length = 0;
      for (std::size_t i = 0; i < count; ++i) length = (length << 8) | p[pos++];
    }
    if ((depth == 1 && tag == 0x83) || tag == 0x5F20) ++found;
    if (first & 0x20) found += walkHeaders(p + pos, length, depth + 1);
    pos += length;
  }
  return found;
}

void TlvBareHeaderWalk(benchmark::State& state) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(kFile.constData());
  for (auto _ : state) {
    benchmark::DoNotOptimize(walkHeaders(bytes, std::size_t(kFile.size()), 0));
  }
  state.SetBytesProcessed(state.iterations() * kFile.size());
}

}  // namespace

BENCHMARK(TlvObjectsWithLookups);
BENCHMARK(TlvBareHeaderWalk);
BENCHMARK_MAIN();
