/*
 * Builds property list files and packages for the transfer tests and reads saved ones back, using
 * python's plistlib as an independent reference. dumpPlist and loadPlist run the same script in a
 * child process and turn a failed run into a test failure; makePackage puts dumpPlist's output
 * into a package folder. RecordingEditingDelegate stands in for the receiver of editing messages
 * and keeps them for later checks.
 */
#pragma once

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include "KvTransferPrintingTemplateEditingProtocol.h"
#include "TestEnvironment.h"

namespace transfertest {

inline QString oracleScript() { return kvtest::fixturePath(QStringLiteral("plist_oracle.py")); }

// Writes `json` (a JSON text) as a property list through python's plistlib; whether it worked.
inline bool dumpPlist(const QByteArray& json, const QString& path, bool binary) {
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {oracleScript(), QStringLiteral("dump"),
                binary ? QStringLiteral("binary") : QStringLiteral("xml"), path});
  python.write(json);
  // Ends the script's input; a script that reads to the end would otherwise wait until the
  // timeout.
  python.closeWriteChannel();
  // waitForFinished is also false if python could not be started. The limit is 60 seconds.
  if (!python.waitForFinished(60000) || python.exitCode() != 0) {
    ADD_FAILURE() << "plistlib dump failed: " << python.readAllStandardError().toStdString();
    return false;
  }
  return true;
}

// What plistlib reads from the file: each leaf as [type, value].
inline QJsonArray loadPlist(const QString& path) {
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {oracleScript(), QStringLiteral("load"), path});
  if (!python.waitForFinished(60000) || python.exitCode() != 0) {
    ADD_FAILURE() << "plistlib load failed: " << python.readAllStandardError().toStdString();
    return {};
  }
  return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Makes the package folder `name` in `parent` with data from `json` and optional pictures.
inline QString makePackage(const QString& parent, const QString& name, const QByteArray& json,
                           bool binary = true) {
  const QString path = QDir(parent).filePath(name);
  // An existing folder is kept, so calling again with the same name replaces the data but leaves
  // pictures in place.
  QDir().mkpath(path);
  dumpPlist(json, QDir(path).filePath(QStringLiteral("data.tempdat")), binary);
  return path;
}

inline void writePicture(const QString& path, const QColor& color, const char* format) {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(color);
  // ASSERT_TRUE leaves this function, not the calling test, which goes on with the failure
  // recorded.
  ASSERT_TRUE(image.save(path, format));
}

// A delegate that writes down every message of the editing protocol.
class RecordingEditingDelegate : public KvTransferPrintingTemplateEditingProtocol {
 public:
  struct Change {
    qint32 code;
    QVariant value;
  };
  void guiElementWasSelectedInEditView(const KvTransferTemplateElementRef& element) override {
    selected.push_back(element);
  }
  void selectedGuiElementChangedPositionTo(const QPointF& point) override {
    positions.push_back(point);
  }
  void transferTemplateDidChangeSettingsForTypeWithObject(qint32 type,
                                                          const QVariant& value) override {
    changes.push_back({type, value});
  }
  void selectNextTextElement() override { ++nextCount; }
  void selectPrevTextElement() override { ++prevCount; }

  // Each list keeps the order of its own messages; the order between different kinds is not
  // recorded.
  std::vector<KvTransferTemplateElementRef> selected;
  std::vector<QPointF> positions;
  std::vector<Change> changes;
  int nextCount = 0;
  int prevCount = 0;
};

}  // namespace transfertest
