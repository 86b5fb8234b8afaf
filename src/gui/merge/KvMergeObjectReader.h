#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>

#include <optional>

#include "Decimal.h"
#include "KvColor.h"

// Typed reads of the values of a merge question. The objects of a question are snapshots that
// may come from another device: every value is checked for the kind the reader expects, and a
// value of any other kind reads as missing. Nothing is looked up or created from a name found in
// the values. Stateless; usable from any thread.
namespace KvMergeObjectReader {

// The dictionary of a coded object; none for a plain value.
std::optional<QVariantMap> dictionary(const QVariant& object);
// The text under "ObjectClass" of a coded object; empty for a plain value or another kind.
QString objectClass(const QVariant& object);

// The value of `key` in a coded object when it has the expected kind; none otherwise (also for
// an object that is no dictionary). An empty text is a text.
std::optional<QString> text(const QVariant& object, const QString& key);
std::optional<double> number(const QVariant& object, const QString& key);
std::optional<qint64> integer(const QVariant& object, const QString& key);
std::optional<bool> boolean(const QVariant& object, const QString& key);
std::optional<QDateTime> date(const QVariant& object, const QString& key);
std::optional<QByteArray> data(const QVariant& object, const QString& key);
std::optional<kvp::Decimal> decimal(const QVariant& object, const QString& key);
std::optional<QImage> image(const QVariant& object, const QString& key);
std::optional<QVariantMap> relation(const QVariant& object, const QString& key);
// The dictionaries of a to-many relation, in stored order; members of other kinds are skipped.
// None when the key holds no list.
std::optional<QList<QVariantMap>> relations(const QVariant& object, const QString& key);
// A list of texts (members of other kinds are skipped); none when the key holds no list.
std::optional<QStringList> texts(const QVariant& object, const QString& key);
// The 16-byte stored colour under `key`; none for missing or malformed data.
std::optional<KvColor> color(const QVariant& object, const QString& key);

// Kinds of plain values.
bool isText(const QVariant& value);
bool isImage(const QVariant& value);
bool isNumber(const QVariant& value);

}  // namespace KvMergeObjectReader
