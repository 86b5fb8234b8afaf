#pragma once

#include "KvView.h"

#include <QtCore/QPointer>

class KvLabel;

// A row of the list of conflicting database versions: the device name over the modification
// date, each in half the height, 8 points in from both sides. A null text shows an empty line.
// Main thread only.
class KvDatabaseConflictCell : public KvView {
 public:
  explicit KvDatabaseConflictCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvDatabaseConflictCell() override;

  void setDeviceName(const QString& name);
  void setModificationDateString(const QString& date);
  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;

  KvLabel* deviceNameLabel() const;
  KvLabel* modificationDateLabel() const;

 private:
  void createGuiObjects(const QRectF& frame);

  QPointer<KvLabel> deviceNameLabel_;
  QPointer<KvLabel> modificationDateLabel_;
};
