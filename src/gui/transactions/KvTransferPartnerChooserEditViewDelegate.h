#pragma once

#include <QtCore/QVariant>

class KvTransferPartnerChooserEditView;

// What the transfer-partner edit popover tells its owner, the chooser.
class KvTransferPartnerChooserEditViewDelegate {
 public:
  virtual ~KvTransferPartnerChooserEditViewDelegate() = default;
  // After every display update: the popover takes the view's width and needed height.
  virtual void editViewNeedsUpdateForPopoverSize() = 0;
  // The user chose a text (the empty text removes the partner), a KvCDContact, a
  // KvCDAccountRelationship or a KvCDAccount (as QVariant of the object pointer).
  virtual void editViewChangedTransferObject(KvTransferPartnerChooserEditView& view,
                                             const QVariant& object) = 0;
};
