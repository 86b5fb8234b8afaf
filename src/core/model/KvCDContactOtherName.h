#pragma once

#include "KvCDContactOtherNameBase.h"

// An additional name of a contact (used to recognise it in transactions).
class KvCDContactOtherName : public KvCDContactOtherNameBase {
 public:
  using KvCDContactOtherNameBase::KvCDContactOtherNameBase;

  // The display text of the label (`name_type`).
  QString name_type_for_gui() const;

 protected:
  // Writes the delete log of kind "ContactOtherName".
  void prepareForDeletion() override;
};
