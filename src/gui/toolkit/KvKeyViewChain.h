#pragma once

#include <QtCore/QList>

class QWidget;

// Tab's way through controls a view places itself. Qt chains a window's controls in the order
// they were made, so controls made later (rows added after the rest, a part built on demand)
// follow wherever their making left them, not where they show. Main thread only.
class KvKeyViewChain {
 public:
  KvKeyViewChain() = delete;

  // Tab goes from each of `order` to the next one; nulls and controls Tab never stops on are
  // left out, and a control in another window starts a new chain.
  static void chain(const QList<QWidget*>& order);
};
