/*
 * Writes bytes as decimal numbers with single spaces between them and reads such text back,
 * refusing the whole text at the first bad piece.
 */
#include "NSDataByteString.h"

#include <QtCore/QStringList>

QString NSDataByteString::byteString(const QByteArray& data) {
  QString text;
  // A byte takes at most three digits and a space.
  text.reserve(data.size() * 4);
  for (qsizetype i = 0; i < data.size(); ++i) {
    if (i > 0) text += QLatin1Char(' ');
    text += QString::number(static_cast<unsigned char>(data.at(i)));
  }
  return text;
}

std::optional<QByteArray> NSDataByteString::dataFromByteString(const QString& text) {
  QByteArray data;
  if (text.isEmpty()) return data;
  // Empty pieces are kept and read as 0, so two spaces in a row between 60 and 79 give the bytes
  // 60, 0, 79.
  const QStringList pieces = text.split(QLatin1Char(' '));
  data.reserve(pieces.size());
  for (const QString& piece : pieces) {
    // Three characters also keep the value at 999 or less, so the sum below cannot overflow.
    if (piece.size() > 3) return std::nullopt;
    qsizetype i = 0;
    while (i < piece.size() && piece.at(i).isSpace()) ++i;
    bool negative = false;
    if (i < piece.size() && (piece.at(i) == u'-' || piece.at(i) == u'+'))
      negative = piece.at(i++) == u'-';
    int value = 0;
    while (i < piece.size() && piece.at(i) >= u'0' && piece.at(i) <= u'9')
      value = value * 10 + (piece.at(i++).unicode() - u'0');
    // "-0" is accepted as 0; "-1" is not.
    if (negative && value != 0) return std::nullopt;
    if (value > 255) return std::nullopt;
    data.append(char(value));
  }
  return data;
}
