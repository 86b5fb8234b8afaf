#pragma once

#include "KvView.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <array>

class KvCheckbox;
class KvCImportMT940Manager;

// The four options of an MT940 import: automatic categories, skipping lines already in the
// account, reformatting words and the red flag. Every change tells the importer at once. Main
// thread only; the importer is not owned.
class KvMT940ImportSettingsView : public KvView {
 public:
  explicit KvMT940ImportSettingsView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvMT940ImportSettingsView() override;

  KvCImportMT940Manager* mt940ImportManager() const;
  void setMt940ImportManager(KvCImportMT940Manager* manager);
  double borderOffset() const { return borderOffset_; }
  void setBorderOffset(double offset) { borderOffset_ = offset; }

  // Each box from its key, or its default when the key is missing.
  void updateGUIWithSettings(const QVariantMap& settings);
  QVariantMap importSettings() const;
  void settingsAction();
  KvCheckbox* checkbox(int index) const { return boxes_.at(size_t(index)); }

  double neededLayoutHeightForWidth(double width) const;
  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;

 private:
  QPointer<KvCImportMT940Manager> mt940ImportManager_;
  std::array<KvCheckbox*, 4> boxes_{};
  double borderOffset_ = 0;
};
