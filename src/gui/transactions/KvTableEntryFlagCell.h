#pragma once

#include <memory>

#include "KvTableEntryIconCell.h"

class KvMenu;

// The flag column: the star of a new import, else the flag in its colour; its button opens the
// flag menu at the current colour, and the chosen colour goes to the manager.
class KvTableEntryFlagCell : public KvTableEntryIconCell {
 public:
  explicit KvTableEntryFlagCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  // The colour of a flag value's symbol; values outside 1…9 (a star without flag) a light blue.
  static KvColor colorForFlagValue(qint64 value);
  void updateDataFromEntry() override;
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;
  // The flag menu at the current colour (null without a transaction).
  std::unique_ptr<KvMenu> flagMenu();
  void changeFlag(qint64 tag);

 protected:
  void buttonAction() override;
};
