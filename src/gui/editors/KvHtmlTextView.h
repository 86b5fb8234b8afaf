#pragma once

#include <QtWidgets/QTextBrowser>

// A read-only HTML view that loads nothing: every resource (images, style sheets, any URL,
// local or remote) is refused and no link is followed. Scripts are never run.
class KvHtmlTextView : public QTextBrowser {
 public:
  explicit KvHtmlTextView(QWidget* parent = nullptr);
  ~KvHtmlTextView() override;

  QVariant loadResource(int type, const QUrl& name) override;
  // How many resources were asked for and refused (tests).
  int refusedResources() const { return refused_; }

 private:
  int refused_ = 0;
};
