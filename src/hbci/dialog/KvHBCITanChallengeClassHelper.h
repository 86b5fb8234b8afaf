#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>

class DEG_ParameterChallengeKlasse;
class KvHBCISegment;

// The challenge classes of the HHD TAN procedures: which class an order segment belongs to, and
// for class 22 of HHD 1.3 which order data the TAN generator must show. Both tables are data;
// each answer depends only on its arguments.
class KvHBCITanChallengeClassHelper {
 public:
  // The HHD version of a TAN procedure from its parsed parameters: the digits of
  // KvHBCIKey::TAN_VersionZKATANVerfahren (HHD1.3.2 → 132); without it 0 when a technical
  // identification is present, else 140.
  static qint64 detectHHDVersionFromTanVerfahrensParameterDict(const QVariantMap& parameters);
  // The class of a segment code in the table of the version (below 140: HHD 1.3); a code no
  // row names gets the table's catch-all class.
  static QString challengeClassForJobCodeInHHDVersion(const QString& jobCode, qint64 hhdVersion);
  // The parameters of class 22 below version 140 for a segment carrying a pain message: code,
  // creditor IBAN and, when the amount is required, amount and currency ("000" without one).
  static std::shared_ptr<DEG_ParameterChallengeKlasse> parameterForChallengeClass(
      qint64 challengeClass, qint64 hhdVersion, const KvHBCISegment& segment,
      bool withChallengeBetrag);
};
