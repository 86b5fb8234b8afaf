#pragma once

#include "KvAnalyserTablePopoverCtrl.h"

class KvCDContact;
class KvCheckbox;

// The contacts filter of a budget, chart or report: the use checkbox, a search field and the
// list of the special row (entries without contact) and of persons and companies together,
// sorted by their shown names. Main thread only.
class KvAnalyserObjectContactsGuiCtrl : public KvAnalyserTablePopoverCtrl {
 public:
  KvAnalyserObjectContactsGuiCtrl();
  ~KvAnalyserObjectContactsGuiCtrl() override;

  KvCheckbox* useContactsCheckbox() const { return useContactsCheckbox_; }
  const QFont& assignedContactFont() const { return assignedContactFont_; }
  const QFont& unassignedContactFont() const { return unassignedContactFont_; }

  void updateContacts();

  void changeUseContacts(QObject* sender);
  void changeIsAllContacts(QObject* sender);
  void changeUseNoContactObjects(QObject* sender);
  void toggleConntectionToContact(KvCDContact* contact);

 protected:
  std::unique_ptr<KvView> loadGui() override;
  void unloadGui() override;
  void updateFromCurrentAnalyserObject() override;
  void layoutContent(const QRectF& bounds) override;
  QWidget* cellForRow(KvTableView& table, const KvAnalyserObjectRow& row) override;

 private:
  double checkboxHeight() const;

  KvCheckbox* useContactsCheckbox_ = nullptr;
  QFont assignedContactFont_;
  QFont unassignedContactFont_;
  bool showContactCheckboxes_ = true;
};
