#pragma once

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class QLabel;

namespace kvp {

// The shared preview panel (space in a list): a tool window showing one image or one text.
// Made on first use, lives until the application quits. Main thread only.
class PreviewPanel : public QWidget {
 public:
  static PreviewPanel& sharedPreviewPanel();
  static bool sharedPreviewPanelExists();

  // Shows the image, or else the text.
  void setItem(const QImage& image, const QString& text);
  // Closes (and destroys) a visible panel, otherwise brings it to the front.
  void toggle();

 private:
  PreviewPanel();
  QPointer<QLabel> label_;
};

}  // namespace kvp
