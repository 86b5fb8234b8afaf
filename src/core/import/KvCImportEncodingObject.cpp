/*
 * Lists the text encodings a user can pick, gives the order for trying them automatically, and
 * reads and writes one encoding object in a keyed archive. One constant table supplies names,
 * codes and menu order to both the menu list and the automatic order, so a new entry reaches both.
 * Decoding itself is left to KvCImportTextDecoder, which gets the stored code. An archive reader
 * must have the class registered before it meets such an object.
 */
#include "KvCImportEncodingObject.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvCImportTextDecoder.h"

namespace {

struct Entry {
  const char* name;
  quint64 code;
};

// Menu order; the codes are stored in import settings.
constexpr Entry kEntries[] = {
    {"ASCII", KvCImportTextDecoder::ASCII},
    {"UTF-8", KvCImportTextDecoder::UTF8},
    {"UTF-16 (Big Endian)", KvCImportTextDecoder::UTF16BigEndian},
    {"UTF-16 (Little Endian)", KvCImportTextDecoder::UTF16LittleEndian},
    {"UTF-32", KvCImportTextDecoder::UTF32},
    {"UTF-32 (Big Endian)", KvCImportTextDecoder::UTF32BigEndian},
    {"UTF-32 (Little Endian)", KvCImportTextDecoder::UTF32LittleEndian},
    {"Unicode", KvCImportTextDecoder::Unicode},
    {"NEXTSTEP", KvCImportTextDecoder::NEXTSTEP},
    {"MacOS Roman", KvCImportTextDecoder::MacOSRoman},
    {"ISO Latin1", KvCImportTextDecoder::ISOLatin1},
    {"ISO Latin2", KvCImportTextDecoder::ISOLatin2},
    {"Microsoft Windows codepage 1251", KvCImportTextDecoder::Windows1251},
    {"Microsoft Windows codepage 1252", KvCImportTextDecoder::Windows1252},
    {"Microsoft Windows codepage 1253", KvCImportTextDecoder::Windows1253},
    {"Microsoft Windows codepage 1254", KvCImportTextDecoder::Windows1254},
    {"Microsoft Windows codepage 1255", KvCImportTextDecoder::Windows1255},
    {"Adobe Symbol", KvCImportTextDecoder::AdobeSymbol},
    {"Non Lossy ASCII", KvCImportTextDecoder::NonLossyASCII},
    {"Shift-JIS", KvCImportTextDecoder::ShiftJIS},
    {"ISO 2022 Japanese", KvCImportTextDecoder::ISO2022Japanese},
    {"EUC Japanese", KvCImportTextDecoder::EUCJapanese},
};

const QString kClassName = QStringLiteral("KvCImportEncodingObject");
const QString kValueKey = QStringLiteral("EncodingValue");
const QString kAvailableKey = QStringLiteral("EncodingAvailable");
const QString kNameKey = QStringLiteral("EncodingName");

}  // namespace

KvCImportEncodingObject::KvCImportEncodingObject(quint64 encoding) : encoding_(encoding) {}

KvCImportEncodingList KvCImportEncodingObject::buildEncodingsArray() {
  KvCImportEncodingList list;
  list.reserve(std::size(kEntries));
  for (const Entry& entry : kEntries) {
    auto object = std::make_shared<KvCImportEncodingObject>(entry.code);
    object->setName(QString::fromLatin1(entry.name));
    list.push_back(std::move(object));
  }
  return list;
}

// Four codes are placed by hand, then the table fills in the rest. Without `all` the result is
// UTF-8, ASCII, Windows-1252, Latin-1; with it ASCII, UTF-8, Windows-1252, Latin-1, UTF-16 (Big
// Endian) and so on. The contains test keeps the four from being tried a second time.
QList<quint64> KvCImportEncodingObject::automaticChoiceOrder(bool all) {
  QList<quint64> order{all ? KvCImportTextDecoder::ASCII : KvCImportTextDecoder::UTF8,
                       all ? KvCImportTextDecoder::UTF8 : KvCImportTextDecoder::ASCII,
                       KvCImportTextDecoder::Windows1252, KvCImportTextDecoder::ISOLatin1};
  if (all)
    for (const Entry& entry : kEntries)
      if (entry.code != KvCImportTextDecoder::NEXTSTEP && !order.contains(entry.code))
        order.append(entry.code);
  return order;
}

std::shared_ptr<KvCImportEncodingObject> KvCImportEncodingObject::encodingObjectWithEncoding(
    quint64 encoding) {
  return std::make_shared<KvCImportEncodingObject>(encoding);
}

// The list may hold null pointers; they are passed over.
std::shared_ptr<KvCImportEncodingObject> KvCImportEncodingObject::objectWithStringEncoding(
    const KvCImportEncodingList& list, quint64 encoding) {
  for (const auto& object : list) {
    if (object && object->encoding() == encoding) return object;
  }
  return nullptr;
}

bool KvCImportEncodingObject::decodeData(const QByteArray& bytes, QString* text) const {
  return KvCImportTextDecoder::decode(encoding_, bytes, text);
}

QStringList KvCImportEncodingObject::archiveClassChain() const {
  return {kClassName, QStringLiteral("NSObject")};
}

// The code is written as a signed number, and the reader refuses negative ones, so a code has to
// stay below 2^63 to survive a round trip.
void KvCImportEncodingObject::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  coder.encodeInt(static_cast<qint64>(encoding_), kValueKey);
  coder.encodeBool(available_, kAvailableKey);
  // A missing name stays missing, as in an object made from a bare code.
  if (!name_.isNull()) coder.encodeObject(name_, kNameKey);
}

void KvCImportEncodingObject::registerArchiveClass(kvp::KeyedUnarchiver& coder) {
  coder.registerClass(kClassName, [](kvp::KeyedUnarchiver& c) -> kvp::ArchivableObject {
    const qint64 value = c.decodeIntForKey(kValueKey);
    // Tested before the cast, which would turn -1 into a huge unsigned code.
    if (value < 0) {
      c.failWithReason(QStringLiteral("negative encoding value"));
      return nullptr;
    }
    auto object = std::make_shared<KvCImportEncodingObject>(static_cast<quint64>(value));
    object->setAvailable(c.decodeBoolForKey(kAvailableKey));
    // An absent name is normal and leaves the name null; a name that is present must be a string,
    // or the decoding fails.
    if (c.containsValueForKey(kNameKey)) {
      const QVariant name = c.decodeObjectForKey(kNameKey, {QStringLiteral("NSString")});
      if (c.hasFailed()) return nullptr;
      object->setName(name.toString());
    }
    // The int and bool reads above may have failed without stopping, so the coder's state decides
    // at the end whether the object counts.
    if (c.hasFailed()) return nullptr;
    return object;
  });
}
