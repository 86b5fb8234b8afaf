#pragma once

#include "KvCDPhoneNumberBase.h"

// A phone number of a contact.
class KvCDPhoneNumber : public KvCDPhoneNumberBase {
 public:
  using KvCDPhoneNumberBase::KvCDPhoneNumberBase;

  // The display text of the label (`number_type`).
  QString number_type_for_gui() const;

 protected:
  // Writes the delete log of kind "PhoneNumber".
  void prepareForDeletion() override;
};
