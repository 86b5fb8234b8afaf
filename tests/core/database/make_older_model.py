#!/usr/bin/env python3
"""Writes the description of an older data model for the migration tests: the current model
plus the entity "RecuringRule" (a title and the accounts it belongs to) and the relationship
"recuring_rule" of every account, which the current model no longer has.

usage: make_older_model.py CURRENT_MODEL_JSON OUT_MODEL_JSON NAME
"""
import json, sys


def main():
    model = json.load(open(sys.argv[1]))
    model["name"] = sys.argv[3]
    for entity in model["entities"]:
        if entity["name"] == "Account":
            entity["relationships"].append({"name": "recuring_rule", "destination": "RecuringRule",
                                            "inverse": "accounts", "toMany": False})
    model["entities"].append({
        "name": "RecuringRule",
        "attributes": [{"name": "title", "type": "string"},
                       {"name": "repeat_mode", "type": "integer16", "default": 0}],
        "relationships": [{"name": "accounts", "destination": "Account",
                           "inverse": "recuring_rule", "toMany": True}],
    })
    json.dump(model, open(sys.argv[2], "w"), indent=1)


if __name__ == "__main__":
    main()
