#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

// An HHD UC challenge for a TAN generator, split into start code, control bytes and data
// elements, and turned into the optical flicker code: the half-bytes the TAN prompt shows one
// after another. Every read of the challenge goes through a bounded cursor. A challenge whose
// announced lengths run past its end, or with a non-digit where a length or the start code
// stands, gives no parts and no code: a partial code would have the generator sign incomplete
// order data, so the prompt shows the text only. Built once; not changed afterwards.
class KvHBCI_HHD_UC_Challenge {
 public:
  // None: every part stays empty and nothing is converted.
  explicit KvHBCI_HHD_UC_Challenge(const std::optional<QByteArray>& data);

  const QByteArray& startcode() const { return startcode_; }
  const QList<quint8>& controlBytes() const { return controlBytes_; }
  const QList<QByteArray>& dataElements() const { return dataElements_; }
  // The flicker code, values 0 to 15; empty for a challenge that could not be read.
  const QList<quint8>& HHD_UC_data() const { return code_; }

  // The last two values of the code, and both as one byte; none without a code.
  std::optional<quint8> xorChecksum() const;
  std::optional<quint8> luhnChecksum() const;
  std::optional<quint8> checksumByte() const;
  // The values written "%i " or "%X " each; none without a code.
  std::optional<QString> base10ByteString() const;
  std::optional<QString> base16ByteString() const;

  // "A"-"F" and "a"-"f" give 10-15, any other character its code minus 48.
  static int hexCharToNumber(char c);
  // The digit sum of 2h.
  static int luhnConversion(int halfByte);

 private:
  bool split(const QByteArray& s);
  void convert();

  QByteArray startcode_;
  QList<quint8> controlBytes_;
  QList<QByteArray> dataElements_;
  QList<quint8> code_;
};
