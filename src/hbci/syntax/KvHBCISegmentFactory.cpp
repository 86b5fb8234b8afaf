/*
 * Maps a job code to the class that holds the bank's parameters for that job and constructs it. A
 * table of function pointers does the choosing: the code selects an instance of make(), which
 * passes the parameter map and version on to the constructor. The version plays no part in the
 * choice and is not checked here.
 */
#include "KvHBCISegmentFactory.h"

#include "KvHBCIParameterObject.h"
#include "KvHBCIParameterObjectHKKAZ.h"
#include "KvHBCIParameterObjectHKUEB.h"
#include "KvHBCIParameterObjectHKUMB.h"
#include "KvHBCIParameterObjectHKTUE.h"
#include "KvHBCIParameterObjectHKTUA.h"
#include "KvHBCIParameterObjectHKTUB.h"
#include "KvHBCIParameterObjectHKDAE.h"
#include "KvHBCIParameterObjectHKDAN.h"
#include "KvHBCIParameterObjectHKDAB.h"
#include "KvHBCIParameterObjectHKCSE.h"
#include "KvHBCIParameterObjectHKCSA.h"
#include "KvHBCIParameterObjectHKCSB.h"
#include "KvHBCIParameterObjectHKCSL.h"
#include "KvHBCIParameterObjectHKCDE.h"
#include "KvHBCIParameterObjectHKCDN.h"
#include "KvHBCIParameterObjectHKCDB.h"
#include "KvHBCIParameterObjectHKCDL.h"
#include "KvHBCIParameterObjectHKCUM.h"

#include <QtCore/QHash>

namespace {

using Maker = std::shared_ptr<KvHBCIParameterObject> (*)(const QVariantMap&, quint32);

// Gives every parameter class the same call signature, so that the instances fit in one table. T
// must derive from KvHBCIParameterObject and have a constructor taking the map and the version.
template <class T>
std::shared_ptr<KvHBCIParameterObject> make(const QVariantMap& dict, quint32 version) {
  return std::make_shared<T>(dict, version);
}

}  // namespace

std::shared_ptr<KvHBCIParameterObject> KvHBCISegmentFactory::parameterForJobParameterDictVersion(
    const QString& jobCode, const QVariantMap& parameterDict, quint32 version) {
  // Built once on the first call and only read afterwards; the language makes that first
  // initialisation thread-safe. A new job needs its row here and its header above, otherwise
  // callers get null for it.
  static const QHash<QString, Maker> kClasses = {
      {QStringLiteral("HKSAL"), &make<KvHBCIParameterObject>},
      {QStringLiteral("HKCCS"), &make<KvHBCIParameterObject>},
      {QStringLiteral("HKKAZ"), &make<KvHBCIParameterObjectHKKAZ>},
      {QStringLiteral("HKUEB"), &make<KvHBCIParameterObjectHKUEB>},
      {QStringLiteral("HKUMB"), &make<KvHBCIParameterObjectHKUMB>},
      {QStringLiteral("HKTUE"), &make<KvHBCIParameterObjectHKTUE>},
      {QStringLiteral("HKTUA"), &make<KvHBCIParameterObjectHKTUA>},
      {QStringLiteral("HKTUB"), &make<KvHBCIParameterObjectHKTUB>},
      {QStringLiteral("HKDAE"), &make<KvHBCIParameterObjectHKDAE>},
      {QStringLiteral("HKDAN"), &make<KvHBCIParameterObjectHKDAN>},
      {QStringLiteral("HKDAB"), &make<KvHBCIParameterObjectHKDAB>},
      {QStringLiteral("HKCSE"), &make<KvHBCIParameterObjectHKCSE>},
      {QStringLiteral("HKCSA"), &make<KvHBCIParameterObjectHKCSA>},
      {QStringLiteral("HKCSB"), &make<KvHBCIParameterObjectHKCSB>},
      {QStringLiteral("HKCSL"), &make<KvHBCIParameterObjectHKCSL>},
      {QStringLiteral("HKCDE"), &make<KvHBCIParameterObjectHKCDE>},
      {QStringLiteral("HKCDN"), &make<KvHBCIParameterObjectHKCDN>},
      {QStringLiteral("HKCDB"), &make<KvHBCIParameterObjectHKCDB>},
      {QStringLiteral("HKCDL"), &make<KvHBCIParameterObjectHKCDL>},
      {QStringLiteral("HKCUM"), &make<KvHBCIParameterObjectHKCUM>},
  };
  // The match is exact and case-sensitive: HKCDB with version 1 yields a
  // KvHBCIParameterObjectHKCDB built with 1, while hkcdb finds no entry and yields null.
  const Maker maker = kClasses.value(jobCode, nullptr);
  return maker ? maker(parameterDict, version) : nullptr;
}
