#pragma once

#include "KvCDEmailBase.h"

// An e-mail address of a contact.
class KvCDEmail : public KvCDEmailBase {
 public:
  using KvCDEmailBase::KvCDEmailBase;

  // The display text of the label (`email_type`).
  QString email_type_for_gui() const;

 protected:
  // Writes the delete log of kind "Email".
  void prepareForDeletion() override;
};
