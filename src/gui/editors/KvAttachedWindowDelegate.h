#pragma once

class KvAttachedWindow;
class QAbstractScrollArea;

// Told when the scroll view an attached window observes scrolled, to reposition or close it.
class KvAttachedWindowDelegate {
 public:
  virtual ~KvAttachedWindowDelegate() = default;
  virtual void attachedWindowNeedsPositioningInScrollView(KvAttachedWindow& window,
                                                          QAbstractScrollArea& scrollView) = 0;
};
