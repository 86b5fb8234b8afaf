#pragma once

#include "HBCI_Datenelementgruppe.h"
#include "KvHBCILayout.h"
#include "KvHBCISecurityProfile.h"

// Security profile: procedure name and its version (PIN:1, PIN:2 for the two-step TAN
// procedure, DDV:1).
class DEG_Sicherheitsprofil : public HBCI_Datenelementgruppe {
 public:
  explicit DEG_Sicherheitsprofil(const KvHBCISecurityProfile& profile)
      : sicherheitsverfahren_(profile.methodString()),
        version_des_sicherheitsverfahrens_(profile.methodString() == QLatin1String("PIN")
                                               ? (profile.tanProcessType() == 3 ? 2 : 1)
                                               : profile.version()) {}

  const QString& sicherheitsverfahren() const { return sicherheitsverfahren_; }
  qint64 version_des_sicherheitsverfahrens() const { return version_des_sicherheitsverfahrens_; }

  KvHBCILayout layout() const override {
    return KvHBCILayout()
        .add(KvHBCIElement::code(sicherheitsverfahren_))
        .add(KvHBCIElement::number(version_des_sicherheitsverfahrens_));
  }

 private:
  QString sicherheitsverfahren_;
  qint64 version_des_sicherheitsverfahrens_;
};
