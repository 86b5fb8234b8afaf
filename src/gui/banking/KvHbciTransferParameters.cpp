/*
 * Flattens the parameter object of one job into a plain struct, so that the form can read it
 * without knowing the job. of() finds the concrete class by dynamic_cast and hands it to read(),
 * which copies the fields that class has. For the change jobs HKDAN and HKCDN it also copies the
 * flags that say what may be altered.
 */
#include "KvHbciTransferParameters.h"

#include "KvHBCIParameterObjectHKCDE.h"
#include "KvHBCIParameterObjectHKCDN.h"
#include "KvHBCIParameterObjectHKCSA.h"
#include "KvHBCIParameterObjectHKCSE.h"
#include "KvHBCIParameterObjectHKDAE.h"
#include "KvHBCIParameterObjectHKDAN.h"
#include "KvHBCIParameterObjectHKTUA.h"
#include "KvHBCIParameterObjectHKTUE.h"
#include "KvHBCIParameterObjectHKUEB.h"

namespace {

// Copies every field the parameter class has; the others stay empty.
template <class P>
void read(const P& p, KvHbciTransferParameters& out) {
  // The check runs at compile time for each parameter class, so a missing getter drops the
  // assignment instead of failing the build.
  if constexpr (requires { p.maxAnzahlVerwendungszweckzeilen(); })
    out.maxAnzahlVerwendungszweckzeilen = p.maxAnzahlVerwendungszweckzeilen();
  if constexpr (requires { p.zulaessigeTextschluessel(); })
    out.zulaessigeTextschluessel = p.zulaessigeTextschluessel();
  // Only the minimum is tested: a class with this getter must have the one for the maximum too, or
  // the template does not compile for it.
  if constexpr (requires { p.minimaleVorlaufzeit(); }) {
    out.minimaleVorlaufzeit = p.minimaleVorlaufzeit();
    out.maximaleVorlaufzeit = p.maximaleVorlaufzeit();
  }
  if constexpr (requires { p.turnusInWochen(); }) {
    out.turnusInWochen = p.turnusInWochen();
    out.turnusInMonaten = p.turnusInMonaten();
  }
  if constexpr (requires { p.ausfuehrungstageInWoche(); }) {
    out.ausfuehrungstageInWoche = p.ausfuehrungstageInWoche();
    out.ausfuehrungstageInMonat = p.ausfuehrungstageInMonat();
  }
  // A second spelling of the two getters above; both end in the same fields, so the form has one
  // place to look.
  if constexpr (requires { p.ausfuehrungstageProWoche(); }) {
    out.ausfuehrungstageInWoche = p.ausfuehrungstageProWoche();
    out.ausfuehrungstageInMonat = p.ausfuehrungstageProMonat();
  }
}

}  // namespace

KvHbciTransferParameters KvHbciTransferParameters::of(
    const std::shared_ptr<KvHBCIParameterObject>& parameters) {
  KvHbciTransferParameters out;
  const KvHBCIParameterObject* p = parameters.get();
  if (!p) return out;
  // The parameter classes share no interface for these fields: each is read by its own type.
  if (auto* x = dynamic_cast<const KvHBCIParameterObjectHKUEB*>(p)) read(*x, out);
  if (auto* x = dynamic_cast<const KvHBCIParameterObjectHKTUE*>(p)) read(*x, out);
  // HKTUA and HKCSA are change jobs too, but just their limits are read: restricts stays false and
  // the flags stay true for them.
  if (auto* x = dynamic_cast<const KvHBCIParameterObjectHKTUA*>(p)) read(*x, out);
  if (auto* x = dynamic_cast<const KvHBCIParameterObjectHKDAE*>(p)) read(*x, out);
  if (auto* x = dynamic_cast<const KvHBCIParameterObjectHKCSE*>(p)) read(*x, out);
  if (auto* x = dynamic_cast<const KvHBCIParameterObjectHKCSA*>(p)) read(*x, out);
  if (auto* x = dynamic_cast<const KvHBCIParameterObjectHKCDE*>(p)) read(*x, out);
  if (auto* x = dynamic_cast<const KvHBCIParameterObjectHKDAN*>(p)) {
    read(*x, out);
    out.restricts = true;
    out.payeeAenderbar = x->empfaengerNameAenderbar();
    out.accountAenderbar = x->kontoverbindungEmpfaengerAenderbar();
    out.amountAenderbar = x->betragAenderbar();
    out.executionDayAenderbar = x->ausfuehrungstagAenderbar();
    out.intervalAenderbar = x->turnusAenderbar();
    out.firstDateAenderbar = x->erstesAusfuehrungsdatumAenderbar();
    out.lastDateAenderbar = x->letztesAusfuehrungsdatumAenderbar();
    out.purposeAenderbar = x->verwendungszweckAenderbar();
    out.textKeyAenderbar = x->textschluesslUndErgaenzungAenderbar();
  }
  // No text key flag is read for HKCDN, so textKeyAenderbar keeps its default of true.
  if (auto* x = dynamic_cast<const KvHBCIParameterObjectHKCDN*>(p)) {
    read(*x, out);
    out.restricts = true;
    out.payeeAenderbar = x->creditorAenderbar();
    out.accountAenderbar = x->creditorAccountAgentAenderbar();
    out.amountAenderbar = x->instructedAmountAenderbar();
    out.executionDayAenderbar = x->ausfuehrungstagAenderbar();
    out.intervalAenderbar = x->turnusAenderbar();
    out.firstDateAenderbar = x->erstesAusfuehrungsdatumAenderbar();
    out.lastDateAenderbar = x->letztesAusfuehrungsdatumAenderbar();
    out.purposeAenderbar = x->remittanceInformationeAenderbar();
  }
  return out;
}
