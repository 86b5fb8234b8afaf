#pragma once

#include "KvHBCI_ResultObject_HITUB.h"

class DEG_Aussetzung;
class DEG_Dauerauftragdetails;

// One standing order of the bank's list (HIDAB answer): the fields of a scheduled transfer, the
// execution details, an optional suspension and what the bank permits (unset until the answer
// carries the flag). A value holder filled by the answer parser; one thread.
class KvHBCI_ResultObject_HIDAB : public KvHBCI_ResultObject_HITUB {
 public:
  KvHBCI_ResultObject_HIDAB() = default;

  const std::shared_ptr<const DEG_Dauerauftragdetails>& dauerauftragdetails() const {
    return details_;
  }
  void setDauerauftragdetails(std::shared_ptr<const DEG_Dauerauftragdetails> d) {
    details_ = std::move(d);
  }
  const std::shared_ptr<const DEG_Aussetzung>& aussetzung() const { return aussetzung_; }
  void setAussetzung(std::shared_ptr<const DEG_Aussetzung> a) { aussetzung_ = std::move(a); }
  const std::optional<bool>& auftragAenderbar() const { return aenderbar_; }
  void setAuftragAenderbar(bool v) { aenderbar_ = v; }
  const std::optional<bool>& auftragAussetzbar() const { return aussetzbar_; }
  void setAuftragAussetzbar(bool v) { aussetzbar_ = v; }
  const std::optional<bool>& auftragLoeschbar() const { return loeschbar_; }
  void setAuftragLoeschbar(bool v) { loeschbar_ = v; }

 private:
  std::shared_ptr<const DEG_Dauerauftragdetails> details_;
  std::shared_ptr<const DEG_Aussetzung> aussetzung_;
  std::optional<bool> aenderbar_;
  std::optional<bool> aussetzbar_;
  std::optional<bool> loeschbar_;
};
