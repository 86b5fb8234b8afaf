#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

// Fixture access and tree helpers shared by the OFX tests.
namespace ofxtest {

inline QString fixturePath(const QString& name) {
  return QStringLiteral(KV_TEST_DATA_DIR "/fixtures/") + name;
}

inline QByteArray readFixture(const QString& name) {
  QFile file(fixturePath(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The tree without the raw STMTTRN texts, which the oracles do not know.
inline QVariant withoutOriginalStrings(const QVariant& value) {
  if (value.typeId() == QMetaType::QVariantMap) {
    QVariantMap out;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
      if (it.key() != QLatin1String("KVOFX_ORIGINAL_STRING"))
        out.insert(it.key(), withoutOriginalStrings(it.value()));
    return out;
  }
  if (value.typeId() == QMetaType::QVariantList) {
    QVariantList out;
    for (const QVariant& item : value.toList()) out.append(withoutOriginalStrings(item));
    return out;
  }
  return value;
}

// Indented JSON, so a failed comparison shows where the trees part.
inline QString json(const QVariant& value) {
  return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Indented));
}

}  // namespace ofxtest
