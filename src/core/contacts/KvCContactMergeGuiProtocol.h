#pragma once

#include <QtCore/QVariantList>

class KvCContactMergeManager;

// What a contact merge asks of its GUI. Main thread only.
class KvCContactMergeGuiProtocol {
 public:
  virtual ~KvCContactMergeGuiProtocol() = default;
  // Settle one conflict: the GUI answers, at once or later, with the merge's
  // solveConflictWithTypeWithIndex(type, index of the chosen value). Values: texts for types 1
  // to 6, booleans for 7, KvColor for 8, QImage for 9.
  virtual void solveConflictTypeAndValuesForMergeManager(int type, const QVariantList& values,
                                                         KvCContactMergeManager* merge) = 0;
  // Sent once when the merge ends; the merge may be dropped from here on.
  virtual void mergeFinished(KvCContactMergeManager* merge) = 0;
};
