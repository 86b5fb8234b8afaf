/*
 * Classifies values, and turns them into XML or binary property-list bytes and back. The parsing
 * and writing are left to a reader and a writer for each form; the code here picks one, by the
 * caller's format when writing and by the first bytes when reading. No state is kept, so the calls
 * need no order.
 */
#include "PropertyList.h"

#include "BinaryPropertyListReader.h"
#include "BinaryPropertyListWriter.h"
#include "PropertyListUID.h"

#include <QtCore/QDateTime>
#include "XmlPropertyListReader.h"
#include "XmlPropertyListWriter.h"

namespace kvp {

PropertyList::Kind PropertyList::kindOf(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
      return Kind::Dictionary;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
      return Kind::Array;
    case QMetaType::QString:
      return Kind::String;
    case QMetaType::QByteArray:
      return Kind::Data;
    case QMetaType::QDateTime:
      // A date that is null or out of range is Invalid here, although its type fits.
      return value.toDateTime().isValid() ? Kind::Date : Kind::Invalid;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return Kind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
      return Kind::Real;
    case QMetaType::Bool:
      return Kind::Boolean;
    default:
      // This type's id is assigned at run time, so it cannot be a case label. An empty QVariant
      // also ends up here and gives Invalid.
      if (value.metaType() == QMetaType::fromType<PropertyListUID>()) return Kind::UID;
      return Kind::Invalid;
  }
}

QByteArray PropertyList::dataFromPropertyList(const QVariant& plist, Format format,
                                              SystemError* error) {
  return format == Format::Binary ? BinaryPropertyListWriter::write(plist, error)
                                  : XmlPropertyListWriter::write(plist, error);
}

QVariant PropertyList::propertyListFromData(const QByteArray& data, Format* format,
                                            SystemError* error, const Limits& limits) {
  // Data of exactly maxBytes still passes. On refusal `format` keeps the caller's value.
  if (data.size() > limits.maxBytes) {
    if (error) *error = readError(QStringLiteral("The property list is too large."));
    return QVariant();
  }
  // The form is stored before the reader runs, so it is set even when reading then fails. Empty
  // data goes to the XML reader.
  if (data.startsWith("bplist")) {
    if (format) *format = Format::Binary;
    return BinaryPropertyListReader::read(data, limits, error);
  }
  if (format) *format = Format::Xml;
  return XmlPropertyListReader::read(data, limits, error);
}

SystemError PropertyList::readError(const QString& reason) {
  return SystemError::withDescription(
      SystemError::CocoaErrorDomain, SystemError::PropertyListReadCorruptError,
      QStringLiteral("The data couldn\u2019t be read: %1").arg(reason));
}

SystemError PropertyList::writeError(const QString& reason) {
  return SystemError::withDescription(
      SystemError::CocoaErrorDomain, SystemError::PropertyListWriteInvalidError,
      QStringLiteral("The property list couldn\u2019t be written: %1").arg(reason));
}

}  // namespace kvp
