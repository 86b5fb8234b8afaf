#pragma once

#include <QtCore/QString>

class QObject;
class QWidget;

// A pane of the analyses section's content area (the chart, report, folder or no-selection
// pane): the section makes it, loads it, puts its view into the content container, takes it out
// again and unloads it before destroying it. Printing is asked of the pane, so the section's
// print command follows the pane that shows; the default pane prints nothing. Main thread only.
class KvAnalysesContentPaneProtocol {
 public:
  virtual ~KvAnalysesContentPaneProtocol() = default;

  // Builds the pane's views; a second call while loaded does nothing.
  virtual void loadGui() = 0;
  // Puts the pane's view into the container, filling it; nothing for none.
  virtual void addToContainerView(QWidget* container) = 0;
  virtual void removeFromSuperView() = 0;
  // Releases the pane's views; sent before the pane is destroyed.
  virtual void unloadGui() = 0;
  // The pane's title; empty for a pane without one.
  virtual QString titleOfPane() const { return QString(); }

  virtual bool isPrintAvailable() const { return false; }
  virtual void print(QObject* /*sender*/) {}
};
