#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

class KvLabel;
class KvProgressSpinner;

// The content of the panel shown while a database is migrated: a rounded, translucent white card
// with a bold message and a spinning indicator. The indicator turns only while the main event
// loop runs; a migration that holds the main thread stops it for that time.
class KvMigrationProgressView : public KvView {
 public:
  explicit KvMigrationProgressView(const QRectF& frame, QWidget* parent = nullptr);
  ~KvMigrationProgressView() override;

  KvLabel* label() const;
  KvProgressSpinner* progressIndicator() const;
  // The message: the application name and the migration text, or the text alone.
  static QString messageForApplicationName(const QString& applicationName);

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  QPointer<KvLabel> label_;
  QPointer<KvProgressSpinner> spinner_;
};
