#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QImage>

class QWidget;

// One pane of the preference window: the toolbar item's label (paneName), identifier (nibName)
// and picture (icon), and the view the window shows as its whole content while the pane is
// selected. The base pane has no view and does nothing on loadNib, update and
// paneWillBeRemoved; subclasses build their view in loadNib and refresh it in update.
//
// The window takes the content view in while the pane is shown and hands it back (without a
// parent) before it goes; the pane owns the view. Not copyable. Main thread only.
class BRPreferencePane : public QObject {
 public:
  BRPreferencePane();
  ~BRPreferencePane() override;
  BRPreferencePane(const BRPreferencePane&) = delete;
  BRPreferencePane& operator=(const BRPreferencePane&) = delete;

  // The toolbar label; empty when none was set.
  virtual QString paneName() const { return paneName_; }
  void setPaneName(const QString& name) { paneName_ = name; }
  // The pane's identifier: the toolbar item's identifier.
  const QString& nibName() const { return nibName_; }
  void setNibName(const QString& identifier) { nibName_ = identifier; }
  // The toolbar picture; null when none.
  virtual QImage icon() const { return icon_; }
  void setIcon(const QImage& icon) { icon_ = icon; }

  // The view shown as the window's content (its frame size is the content size); null before
  // loadNib and for the base pane.
  virtual QWidget* contentView() const { return nullptr; }

  // Builds the pane's interface once; a second call adds nothing.
  virtual void loadNib() {}
  // Refreshes the controls from the preferences; sent each time the pane is shown and each time
  // the window opens again.
  virtual void update() {}
  // Sent before the pane's view leaves the window and when the window closes.
  virtual void paneWillBeRemoved() {}

 private:
  QString paneName_;
  QString nibName_;
  QImage icon_;
};
