#pragma once

#include "KvHBCIDeclaration.h"

#include <QtCore/QStringView>

#include <span>

struct KvHBCILayout;
struct KvHBCIElement;

// The declared FinTS segment families and data-element groups, in one table: the writer builds a
// declared segment's elements from it and the answer parser reads a declared segment with it, so
// both follow the same order, kinds and versions.
class KvHBCIDeclarations {
 public:
  KvHBCIDeclarations() = delete;

  // Every declared segment family.
  static std::span<const KvHBCISegmentDeclaration> segments();
  // Every declared group (also those only used inside a segment).
  static std::span<const KvHBCIGroupDeclaration* const> groups();
  // The family of `code`, or null.
  static const KvHBCISegmentDeclaration* find(QStringView code);

  static const KvHBCISegmentDeclaration& hnhbs();
  static const KvHBCISegmentDeclaration& hnsha();
  static const KvHBCISegmentDeclaration& hkend();
  static const KvHBCISegmentDeclaration& hkidn();
  static const KvHBCISegmentDeclaration& hkvvb();
  static const KvHBCISegmentDeclaration& hnhbk();
  static const KvHBCISegmentDeclaration& hksyn();
  static const KvHBCISegmentDeclaration& hktab();
  static const KvHBCISegmentDeclaration& hkpae();
  static const KvHBCISegmentDeclaration& hkpsp();
  static const KvHBCISegmentDeclaration& hksal();
  static const KvHBCISegmentDeclaration& hkkaz();
  static const KvHBCISegmentDeclaration& hkueb();
  static const KvHBCISegmentDeclaration& hkumb();
  static const KvHBCISegmentDeclaration& hkdae();
  static const KvHBCISegmentDeclaration& hkdan();
  static const KvHBCISegmentDeclaration& hkdal();
  static const KvHBCISegmentDeclaration& hktue();
  static const KvHBCISegmentDeclaration& hktua();
  static const KvHBCISegmentDeclaration& hktul();
  static const KvHBCISegmentDeclaration& hkdab();
  static const KvHBCISegmentDeclaration& hktub();
  static const KvHBCISegmentDeclaration& dkkks();
  static const KvHBCISegmentDeclaration& dkkku();
  static const KvHBCISegmentDeclaration& hkspa();
  static const KvHBCISegmentDeclaration& hkccs();
  static const KvHBCISegmentDeclaration& hkcse();
  static const KvHBCISegmentDeclaration& hkcsa();
  static const KvHBCISegmentDeclaration& hkcsb();
  static const KvHBCISegmentDeclaration& hkcsl();
  static const KvHBCISegmentDeclaration& hkcde();
  static const KvHBCISegmentDeclaration& hkcdn();
  static const KvHBCISegmentDeclaration& hkcdl();
  static const KvHBCISegmentDeclaration& hkcdb();
  static const KvHBCISegmentDeclaration& hkcum();
  static const KvHBCISegmentDeclaration& hktan();
  static const KvHBCISegmentDeclaration& hnvsk();
  static const KvHBCISegmentDeclaration& hnshk();
  static const KvHBCISegmentDeclaration& hnvsd();
  static const KvHBCIGroupDeclaration& benutzerdefinierteSignatur();
  static const KvHBCIGroupDeclaration& kreditinstitutskennung();
  static const KvHBCIGroupDeclaration& kontoverbindungKTO();
  static const KvHBCIGroupDeclaration& kontoverbindungKTV();
  static const KvHBCIGroupDeclaration& kontoverbindungKTI();
  static const KvHBCIGroupDeclaration& betrag();
  static const KvHBCIGroupDeclaration& verwendungszweck();
  static const KvHBCIGroupDeclaration& parameterChallengeKlasse();
  static const KvHBCIGroupDeclaration& dauerauftragdetails();
  // The bank identification as the answer parser reads it.
  static const KvHBCIGroupDeclaration& readKreditinstitutskennung();
  // The security groups of the encryption and signature heads.
  static const KvHBCIGroupDeclaration& sicherheitsprofil();
  static const KvHBCIGroupDeclaration& sicherheitsidentifikation();
  static const KvHBCIGroupDeclaration& sicherheitsDatumUhrzeit();
  static const KvHBCIGroupDeclaration& verschluesselungsalgorithmus();
  static const KvHBCIGroupDeclaration& schluesselname();
  static const KvHBCIGroupDeclaration& hashalgorithmus();
  static const KvHBCIGroupDeclaration& signaturalgorithmus();
  // Groups of answers, written by their holders' data and log; not yet listed in `groups()`,
  // which lists the groups of declared segments (the answers holding these are read by hand).
  static const KvHBCIGroupDeclaration& kontoverbindungZVInternational();
  static const KvHBCIGroupDeclaration& aussetzung();

  // The elements of one version of a segment (or of a group, `version` ignored) as the writer
  // walks them: `value` is asked for each declared element by its key; the layout carries the
  // declaration's trim rule.
  template <typename ValueOf>
  static KvHBCILayout layout(std::span<const KvHBCIElementDeclaration> elements, quint32 version,
                             KvHBCITrimRule trim, const ValueOf& value);
};
