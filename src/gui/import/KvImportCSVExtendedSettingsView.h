#pragma once

#include "KvView.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <array>

class KvCheckbox;

// The five options of a CSV import ("AutoAssingCategory", "FormateWords", "RemoveSpaces",
// "MarkImportedEntries", "InvertAmount"), shown as check boxes. Settings that carry a key set its
// box; settings without it leave the box alone, so choices restored from the account stay.
class KvImportCSVExtendedSettingsView : public KvView {
 public:
  static const std::array<const char*, 5>& settingsKeys();

  explicit KvImportCSVExtendedSettingsView(const QRectF& frame = QRectF(),
                                           QWidget* parent = nullptr);
  ~KvImportCSVExtendedSettingsView() override;

  QVariantMap settingsForImport() const;
  void updateGUIElementsWithSettings(const QVariantMap& settings);
  KvCheckbox* checkbox(int index) const;

  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override { return 110; }
  std::optional<double> neededHeightForWidth(double) const override { return 110; }

 private:
  std::array<QPointer<KvCheckbox>, 5> boxes_;
};
