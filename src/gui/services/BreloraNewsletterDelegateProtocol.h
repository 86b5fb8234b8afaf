#pragma once

#include <QtCore/QString>

// What the newsletter dialog tells whoever opened it. Every answer has a default.
class BreloraNewsletterDelegateProtocol {
 public:
  virtual ~BreloraNewsletterDelegateProtocol() = default;
  virtual void didSubscribeToNewsletter() {}
  virtual void didCancelNewsletterSheet() {}
  // Shows a message itself; false (the default) lets the dialog show a plain alert.
  virtual bool presentMessageWithTitle(const QString& /*message*/, const QString& /*title*/) {
    return false;
  }
};
