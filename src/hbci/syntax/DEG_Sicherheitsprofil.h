/*
 * Supplies the two elements of the security profile group. The constructor takes both from a
 * security profile once, so later changes to that profile don't reach the group. The shared writer
 * then asks for them by key through the declaration.
 */
#pragma once

#include "HBCI_Datenelementgruppe.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIElement.h"
#include "KvHBCIKeys.h"
#include "KvHBCISecurityProfile.h"

// Security profile: procedure name and its version (PIN:1, PIN:2 for the two-step TAN
// procedure, DDV:1).
class DEG_Sicherheitsprofil : public HBCI_Datenelementgruppe {
 public:
  // For "PIN" the version follows the TAN process type and the profile's own version is ignored:
  // type 3 gives PIN:2, type 1 gives PIN:1. Another method keeps profile.version().
  explicit DEG_Sicherheitsprofil(const KvHBCISecurityProfile& profile)
      : sicherheitsverfahren_(profile.methodString()),
        version_des_sicherheitsverfahrens_(profile.methodString() == QLatin1String("PIN")
                                               ? (profile.tanProcessType() == 3 ? 2 : 1)
                                               : profile.version()) {}

  const QString& sicherheitsverfahren() const { return sicherheitsverfahren_; }
  qint64 version_des_sicherheitsverfahrens() const { return version_des_sicherheitsverfahrens_; }

  const KvHBCIGroupDeclaration* declaration() const override {
    return &KvHBCIDeclarations::sicherheitsprofil();
  }
  KvHBCIElement value(const char* key) const override {
    if (key == KvHBCIKey::DEG_SicherheitsprofilCode) {
      return KvHBCIElement::code(sicherheitsverfahren_);
    }
    return key == KvHBCIKey::DEG_SicherheitsprofilVerfahrensversion
               ? KvHBCIElement::number(version_des_sicherheitsverfahrens_)
               : KvHBCIElement::omitted();
  }

 private:
  QString sicherheitsverfahren_;
  qint64 version_des_sicherheitsverfahrens_;
};
