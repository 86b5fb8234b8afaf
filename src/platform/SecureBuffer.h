#pragma once

#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <functional>
#include <memory>
#include <optional>

namespace kvp {

// A secret text (a password) kept in memory of its own: its UTF-8 is stored masked with a random
// pad held in a second block, so the text itself stands nowhere in memory while it waits, and
// both blocks are overwritten (a wipe the compiler cannot drop) whenever the secret changes or
// goes. Copies are deep and wiped in the same way. The text is shown only for the length of one
// call (`reveal`), in a buffer wiped after it, or as a QString the caller wipes (`toString`).
// Not safe for concurrent use of one object; distinct objects are independent.
class SecureBuffer {
 public:
  SecureBuffer() = default;
  // The UTF-8 of `text`, converted straight into the buffer (no unwiped copy on the way).
  explicit SecureBuffer(QStringView text);
  // The secret of an optional text: none for none. The caller still wipes `text`.
  static std::optional<SecureBuffer> fromText(const std::optional<QString>& text) {
    return text ? std::optional<SecureBuffer>(std::in_place, *text) : std::nullopt;
  }
  ~SecureBuffer();
  SecureBuffer(const SecureBuffer& other);
  SecureBuffer& operator=(const SecureBuffer& other);
  SecureBuffer(SecureBuffer&& other) noexcept;
  SecureBuffer& operator=(SecureBuffer&& other) noexcept;

  bool isEmpty() const { return m_size == 0; }
  // Bytes of UTF-8.
  qsizetype size() const { return m_size; }
  // Wipes the secret; the buffer is empty afterwards.
  void clear();
  // Whether `text` is the secret (compared in UTF-8, without leaving a copy of either).
  bool equals(QStringView text) const;
  bool operator==(const SecureBuffer& other) const;
  // Calls `use` with the secret's UTF-8; the bytes are wiped when it returns. `use` must not
  // keep them.
  void reveal(const std::function<void(QByteArrayView)>& use) const;
  // The secret as a text, for an interface that takes one: the caller wipes it with wipe() as
  // soon as it is no longer needed.
  QString toString() const;

  // The one way to wipe a secret held in a Qt text or byte array: overwrites the whole
  // allocation of `text` (its unused room before and after the characters too, where a text that
  // shrank or was cut at the front left some) when no other QString shares it, and leaves `text`
  // null. A shared buffer is never written: that would change its other holders' text (and
  // writing through the non-const accessors would only detach and wipe a fresh copy); it is let
  // go, for its last holder to wipe.
  static void wipe(QString& text);
  static void wipe(QByteArray& bytes);
  // Each text, as above; the list is emptied.
  static void wipe(QStringList& texts);
  // Overwrites `size` bytes at `data`.
  static void wipe(void* data, size_t size);

 private:
  void assign(const char* bytes, qsizetype size);

  std::unique_ptr<char[]> m_masked;
  std::unique_ptr<char[]> m_pad;
  qsizetype m_size = 0;
};

// Wipes a text or byte array (SecureBuffer::wipe) when the scope it guards ends, on every way
// out.
template <typename Secret>
class WipeOnExit {
 public:
  explicit WipeOnExit(Secret& secret) : m_secret(secret) {}
  ~WipeOnExit() { SecureBuffer::wipe(m_secret); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  Secret& m_secret;
};

}  // namespace kvp
