#!/usr/bin/python3
# The independent speller of the transfer-form tests: ICU's spell-out rules through PyICU.
# Usage: spellout_oracle.py LOCALE NUMBER...  — prints one spelled-out number per line.
import sys

import icu

speller = icu.RuleBasedNumberFormat(icu.URBNFRuleSetTag.SPELLOUT, icu.Locale(sys.argv[1]))
for number in sys.argv[2:]:
    print(speller.format(int(number)))
