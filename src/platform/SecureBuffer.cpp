#include "SecureBuffer.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QStringEncoder>

#include <openssl/crypto.h>

namespace kvp {

namespace {

// Holds revealed or converted bytes on the heap for one call and wipes them on every way out.
class WipedBlock {
 public:
  explicit WipedBlock(qsizetype size)
      : m_data(new char[size_t(size > 0 ? size : 1)]), m_size(size) {}
  ~WipedBlock() { SecureBuffer::wipe(m_data.get(), size_t(m_size)); }
  WipedBlock(const WipedBlock&) = delete;
  WipedBlock& operator=(const WipedBlock&) = delete;
  char* data() { return m_data.get(); }

 private:
  std::unique_ptr<char[]> m_data;
  qsizetype m_size;
};

}  // namespace

SecureBuffer::SecureBuffer(QStringView text) {
  if (text.isEmpty()) return;
  // At most three bytes of UTF-8 per UTF-16 unit.
  const qsizetype room = text.size() * 3;
  WipedBlock utf8(room);
  QStringEncoder encoder(QStringEncoder::Utf8);
  char* end = encoder.appendToBuffer(utf8.data(), text);
  assign(utf8.data(), qsizetype(end - utf8.data()));
}

SecureBuffer::~SecureBuffer() { clear(); }

SecureBuffer::SecureBuffer(const SecureBuffer& other) { *this = other; }

SecureBuffer& SecureBuffer::operator=(const SecureBuffer& other) {
  if (this == &other) return *this;
  if (other.isEmpty()) {
    clear();
    return *this;
  }
  other.reveal([this](QByteArrayView bytes) { assign(bytes.data(), bytes.size()); });
  return *this;
}

SecureBuffer::SecureBuffer(SecureBuffer&& other) noexcept
    : m_masked(std::move(other.m_masked)), m_pad(std::move(other.m_pad)), m_size(other.m_size) {
  other.m_size = 0;
}

SecureBuffer& SecureBuffer::operator=(SecureBuffer&& other) noexcept {
  if (this == &other) return *this;
  clear();
  m_masked = std::move(other.m_masked);
  m_pad = std::move(other.m_pad);
  m_size = other.m_size;
  other.m_size = 0;
  return *this;
}

void SecureBuffer::assign(const char* bytes, qsizetype size) {
  clear();
  if (size <= 0) return;
  auto pad = std::make_unique<char[]>(size_t(size));
  auto masked = std::make_unique<char[]>(size_t(size));
  QRandomGenerator* random = QRandomGenerator::system();
  for (qsizetype i = 0; i < size; ++i) {
    pad[i] = char(random->bounded(256));
    masked[i] = char(bytes[i] ^ pad[i]);
  }
  m_pad = std::move(pad);
  m_masked = std::move(masked);
  m_size = size;
}

void SecureBuffer::clear() {
  if (m_masked) wipe(m_masked.get(), size_t(m_size));
  if (m_pad) wipe(m_pad.get(), size_t(m_size));
  m_masked.reset();
  m_pad.reset();
  m_size = 0;
}

bool SecureBuffer::equals(QStringView text) const {
  const SecureBuffer other(text);
  return *this == other;
}

bool SecureBuffer::operator==(const SecureBuffer& other) const {
  if (m_size != other.m_size) return false;
  unsigned char difference = 0;
  for (qsizetype i = 0; i < m_size; ++i)
    difference |= (m_masked[i] ^ m_pad[i]) ^ (other.m_masked[i] ^ other.m_pad[i]);
  return difference == 0;
}

void SecureBuffer::reveal(const std::function<void(QByteArrayView)>& use) const {
  if (!use) return;
  if (isEmpty()) {
    use(QByteArrayView());
    return;
  }
  WipedBlock clear(m_size);
  for (qsizetype i = 0; i < m_size; ++i) clear.data()[i] = char(m_masked[i] ^ m_pad[i]);
  use(QByteArrayView(clear.data(), m_size));
}

QString SecureBuffer::toString() const {
  QString text;
  reveal([&text](QByteArrayView bytes) {
    // Decoded straight into the text's own buffer, sized once: no other copy is made.
    text.resize(bytes.size());
    QStringDecoder decoder(QStringDecoder::Utf8);
    QChar* end = decoder.appendToBuffer(text.data(), bytes);
    text.truncate(qsizetype(end - text.constData()));
  });
  return text;
}

namespace {

// The whole allocation of an unshared Qt array: from its first slot (before the data when the
// front was cut off) to its last. A shared one, or one over foreign bytes (fromRawData, a
// literal), is not ours to write and stays as it is.
template <typename Array>
void wipeAllocation(Array& array) {
  auto& d = array.data_ptr();
  if (!d.isMutable() || d.needsDetach()) return;
  auto* first = d.data() - d.freeSpaceAtBegin();
  const qsizetype room = d.constAllocatedCapacity();
  if (room > 0) SecureBuffer::wipe(first, size_t(room) * sizeof(*first));
}

}  // namespace

void SecureBuffer::wipe(QString& text) {
  wipeAllocation(text);
  text = QString();
}

void SecureBuffer::wipe(QByteArray& bytes) {
  wipeAllocation(bytes);
  bytes = QByteArray();
}

void SecureBuffer::wipe(QStringList& texts) {
  if (texts.isDetached())
    for (QString& text : texts) wipe(text);
  texts = QStringList();
}

void SecureBuffer::wipe(void* data, size_t size) {
  if (data && size > 0) OPENSSL_cleanse(data, size);
}

}  // namespace kvp
