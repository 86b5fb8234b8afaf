#pragma once

#include <QtCore/QtGlobal>

// What the merge-conflict sheet calls on its target when the user has chosen. Main thread only.
class KvContactMergeSheetTargetProtocol {
 public:
  virtual ~KvContactMergeSheetTargetProtocol() = default;
  virtual void solveConflictWithTypeWithIndex(qint32 type, quint64 index) = 0;
  virtual void cancelMergeFromMergeSheet() = 0;
};
