#!/usr/bin/python3
"""Oracle for the archives of bank parameter data, user parameter data and bank keys, read and
written with plistlib alone (independent of our archive code).

  check_parameter_archive.py check FILE   follows $top's one key and the UIDs into $objects, checks every
                                          object's $classname/$classes and the kind of each key
                                          (integer, boolean, object reference) against the tables
                                          of the formats; prints the root as JSON, exit 1 on a
                                          mismatch (the reason on stderr).
  check_parameter_archive.py write KIND FILE
                                          writes a hand-made archive ("bpd", "upd", "key") the way
                                          the desktop platform's archiver lays it out.
"""
import datetime
import json
import plistlib
import sys

INT, BOOL, OBJ = "int", "bool", "obj"

BPD = {"BPD_compatible_kvhbci_version": OBJ, "BPD_countryCode": OBJ, "BPD_bankCode": OBJ,
       "BPD_creationDate": OBJ, "BPD_version": OBJ, "BPD_bankName": OBJ,
       "BPD_germanIsStandardLanguage": BOOL, "BPD_supportForGermanLanguage": BOOL,
       "BPD_supportForEnglishLanguage": BOOL, "BPD_supportForFrenshLanguage": BOOL,
       "BPD_supportsHBCI_2_2": BOOL, "BPD_supportsHBCI_3_0": BOOL, "BPD_supportsPIN_TAN": BOOL,
       "BPD_maxMessageSizeinKB": INT, "BPD_maxNumOfJobsPerMessage": INT, "BPD_maxTimeoutInSec": INT,
       "BPD_minTimeoutInSec": INT, "BPD_supportsTCP_IP": BOOL, "BPD_supportsHttps": BOOL,
       "BPD_tcpIPAddress": OBJ, "BPD_httpsAddress": OBJ, "BPD_minPINLength": INT,
       "BPD_maxPINLength": INT, "BPD_maxTANLength": INT, "BPD_textForUserID": OBJ,
       "BPD_textForCustomerID": OBJ, "BPD_allowedJobsWithoutTAN": OBJ,
       "BPD_allowedJobsThatNeedsTAN": OBJ, "BPD_jobParameters": OBJ}
UPD = {k: OBJ for k in ["UPD_compatible_kvhbci_version", "UPD_userID", "UPD_userName", "UPD_version",
                        "UPD_usage", "UPD_accountDefinitions", "UPD_systemID", "UPD_systemIDDate",
                        "UPD_allowedTanCodes", "UPD_favoriteTanMethod", "UPD_tanMedia"]}
ACCOUNT = {k: OBJ for k in ["UPD_accountID", "UPD_bankID", "UPD_subaccountMark", "UPD_country", "UPD_iban",
                            "UPD_bic", "UPD_customerID", "UPD_accountKind", "UPD_currency",
                            "UPD_accountHoldeName", "UPD_accountHoldeName2", "UPD_accountName",
                            "UPD_limitAmount", "UPD_limitCurrency", "UPD_limitKind", "UPD_limitDays",
                            "UPD_allowedJobs", "UPD_sepa_allowed"]}
KEY = {"country_code": INT, "bank_id": OBJ, "user_id": OBJ, "key_kind": OBJ, "key_number": INT,
       "key_version": INT, "purpose_of_use": INT, "operationmode": INT, "user_mode": INT,
       "modulus": OBJ, "exponent": OBJ, "certificate": OBJ, "certificate_type": INT}
MEDIEN = {"tan_useage_option": INT, "tan_media": OBJ}
MEDIUM = {k: OBJ for k in ["tan_medium_klasse", "status", "kartennummer", "kartenfolgenummer", "kartenart",
                           "ktv_auftraggeber", "gueltig_ab", "gueltig_bis", "tan_listennummer",
                           "bezeichnung_des_tan_mediums", "mobiltelefonnummer_verschleiert",
                           "mobiltelefonnummer", "sms_abbuchungskonto", "anzahl_freie_tans",
                           "letzte_benutzung", "freigeschaltet_am"]}
TABLES = {"KvHBCIBPDObject": BPD, "KvHBCIUPDObject": UPD, "KvHBCIUPDAccountObject": ACCOUNT,
          "KvHBCIKeyObject": KEY, "KvHBCITANMedien": MEDIEN, "KvHBCITanMedium": MEDIUM}
# Keys whose referenced object must be of this property-list kind.
TARGETS = {"modulus": bytes, "exponent": bytes, "certificate": bytes, "UPD_sepa_allowed": bool,
           "BPD_version": int, "UPD_version": int}
PLAIN = {"NSArray", "NSMutableArray", "NSDictionary", "NSMutableDictionary", "NSDate"}


class Mismatch(Exception):
    pass


def kind_of(value):
    if isinstance(value, plistlib.UID):
        return OBJ
    if isinstance(value, bool):
        return BOOL
    if isinstance(value, int):
        return INT
    return type(value).__name__


def resolve(objects, value, depth=0):
    if depth > 60:
        raise Mismatch("too deep")
    if isinstance(value, plistlib.UID):
        return resolve(objects, objects[value.data], depth + 1)
    if isinstance(value, str) and value == "$null":
        return None
    if isinstance(value, bytes):
        return {"$data": value.hex()}
    if isinstance(value, (bool, int, float, str)):
        return value
    if isinstance(value, dict) and "$class" in value:
        cls = objects[value["$class"].data]
        name = cls["$classname"]
        if name in TABLES:
            if cls["$classes"] != [name, "NSObject"]:
                raise Mismatch("%s has $classes %r" % (name, cls["$classes"]))
            out = {"$class": name}
            for key, raw in value.items():
                if key == "$class":
                    continue
                want = TABLES[name].get(key)
                if want is None:
                    raise Mismatch("%s has unknown key %s" % (name, key))
                if kind_of(raw) != want:
                    raise Mismatch("%s.%s is %s, not %s" % (name, key, kind_of(raw), want))
                if key in TARGETS:
                    target = objects[raw.data]
                    if type(target) is not TARGETS[key]:
                        raise Mismatch("%s.%s refers to %s" % (name, key, type(target).__name__))
                out[key] = resolve(objects, raw, depth + 1)
            return out
        if name not in PLAIN:
            raise Mismatch("unexpected class %s" % name)
        if name in ("NSArray", "NSMutableArray"):
            return [resolve(objects, v, depth + 1) for v in value["NS.objects"]]
        if name == "NSDate":
            return {"$date": value["NS.time"]}
        keys = [resolve(objects, k, depth + 1) for k in value["NS.keys"]]
        return dict(zip(keys, [resolve(objects, v, depth + 1) for v in value["NS.objects"]]))
    raise Mismatch("unexpected value %r" % (value,))


class Writer:
    """Lays out objects as the platform's archiver does: $null first, classes as objects."""

    def __init__(self):
        self.objects = ["$null"]
        self.classes = {}

    def add(self, value):
        self.objects.append(value)
        return plistlib.UID(len(self.objects) - 1)

    def cls(self, name, chain=None):
        if name not in self.classes:
            self.classes[name] = self.add({"$classname": name, "$classes": chain or [name, "NSObject"]})
        return self.classes[name]

    def obj(self, value):
        if isinstance(value, plistlib.UID):
            return value
        if isinstance(value, list):
            uid = self.add(None)
            refs = [self.obj(v) for v in value]
            self.objects[uid.data] = {"NS.objects": refs, "$class": self.cls("NSMutableArray", ["NSMutableArray", "NSArray", "NSObject"])}
            return uid
        if isinstance(value, dict):
            uid = self.add(None)
            keys = [self.obj(k) for k in value]
            vals = [self.obj(v) for v in value.values()]
            self.objects[uid.data] = {"NS.keys": keys, "NS.objects": vals,
                                      "$class": self.cls("NSMutableDictionary", ["NSMutableDictionary", "NSDictionary", "NSObject"])}
            return uid
        if isinstance(value, datetime.datetime):
            ref = datetime.datetime(2001, 1, 1, tzinfo=datetime.timezone.utc)
            return self.add({"NS.time": (value - ref).total_seconds(), "$class": self.cls("NSDate")})
        return self.add(value)

    def instance(self, name, fields):
        uid = self.add(None)
        body = {}
        for key, (kind, value) in fields.items():
            body[key] = self.obj(value) if kind == OBJ else value
        body["$class"] = self.cls(name)
        self.objects[uid.data] = body
        return uid

    def archive(self, root):
        return plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000,
                               "$top": {"root": root}, "$objects": self.objects}, fmt=plistlib.FMT_BINARY)


def write(kind):
    w = Writer()
    if kind == "key":
        root = w.instance("KvHBCIKeyObject", {
            "country_code": (INT, 280), "bank_id": (OBJ, "10020030"), "user_id": (OBJ, "user7"),
            "key_kind": (OBJ, "V"), "key_number": (INT, 3), "key_version": (INT, 4),
            "purpose_of_use": (INT, 5), "operationmode": (INT, 16), "user_mode": (INT, 10),
            "modulus": (OBJ, bytes(range(1, 9))), "exponent": (OBJ, b"\x01\x00\x01"),
            "certificate_type": (INT, 0)})
    elif kind == "bpd":
        root = w.instance("KvHBCIBPDObject", {
            "BPD_compatible_kvhbci_version": (OBJ, "0.9"), "BPD_countryCode": (OBJ, "280"),
            "BPD_bankCode": (OBJ, "10020030"), "BPD_version": (OBJ, 78), "BPD_bankName": (OBJ, "Testbank"),
            "BPD_creationDate": (OBJ, datetime.datetime(2026, 1, 2, 3, 4, 5, tzinfo=datetime.timezone.utc)),
            "BPD_supportsHBCI_3_0": (BOOL, True), "BPD_supportsPIN_TAN": (BOOL, True),
            "BPD_maxMessageSizeinKB": (INT, 1024), "BPD_maxNumOfJobsPerMessage": (INT, 3),
            "BPD_supportsHttps": (BOOL, True), "BPD_httpsAddress": (OBJ, "https://bank.example/fints"),
            "BPD_maxPINLength": (INT, 20), "BPD_allowedJobsWithoutTAN": (OBJ, ["HKSAL", "HKKAZ"]),
            "BPD_allowedJobsThatNeedsTAN": (OBJ, ["HKCCS"]),
            "BPD_jobParameters": (OBJ, {"HISALS": {"version_5": {"StdParameterMaxAnzahlAuftraege": 1}}})})
    elif kind == "upd":
        medium = w.instance("KvHBCITanMedium", {"tan_medium_klasse": (OBJ, "G"), "status": (OBJ, "1"),
                                                "bezeichnung_des_tan_mediums": (OBJ, "Generator"),
                                                "kartenart": (OBJ, 3)})
        media = w.instance("KvHBCITANMedien", {"tan_useage_option": (INT, 1), "tan_media": (OBJ, [medium])})
        account = w.instance("KvHBCIUPDAccountObject", {
            "UPD_accountID": (OBJ, "1234567"), "UPD_bankID": (OBJ, "10020030"), "UPD_country": (OBJ, "280"),
            "UPD_iban": (OBJ, "DE12100200300001234567"), "UPD_accountKind": (OBJ, 1),
            "UPD_allowedJobs": (OBJ, [{"ErlaubteGeschaeftsvorfaelle_Kennung": "HKSAL"}])})
        recent = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(days=2)
        root = w.instance("KvHBCIUPDObject", {
            "UPD_compatible_kvhbci_version": (OBJ, "1.0.7"), "UPD_userID": (OBJ, "user7"),
            "UPD_version": (OBJ, 4), "UPD_accountDefinitions": (OBJ, [account]),
            "UPD_systemID": (OBJ, "SYS1"), "UPD_systemIDDate": (OBJ, recent),
            "UPD_allowedTanCodes": (OBJ, ["942", "999"]), "UPD_favoriteTanMethod": (OBJ, "942"),
            "UPD_tanMedia": (OBJ, media)})
    else:
        raise SystemExit("unknown kind " + kind)
    return w.archive(root)


def main():
    if sys.argv[1] == "check":
        with open(sys.argv[2], "rb") as f:
            archive = plistlib.load(f)
        try:
            if archive.get("$archiver") != "NSKeyedArchiver" or archive.get("$version") != 100000:
                raise Mismatch("not a keyed archive")
            top = archive["$top"]
            if len(top) != 1:
                raise Mismatch("expected one top key, got %s" % sorted(top))
            # "root" for one object; the caches name theirs ("bpds", "upd", "keysArray").
            root = resolve(archive["$objects"], next(iter(top.values())))
        except Mismatch as e:
            print(e, file=sys.stderr)
            return 1
        print(json.dumps(root, sort_keys=True))
        return 0
    with open(sys.argv[3], "wb") as f:
        f.write(write(sys.argv[2]))
    return 0


sys.exit(main())
