"""Judges widget manifests by the published JSON Schema alone.

Usage: schema_verdicts.py SCHEMA DIR...

Prints one line per DIR, in order: "valid", "invalid", or "unreadable" when
DIR/manifest.json gives no JSON value at all. One process for the whole
table keeps the interpreter's start-up out of each case. Exits 2 when the
schema is not a well-formed schema of the dialect it names.
"""
import json
import sys

from jsonschema import exceptions, validators


def main(schema_path, dirs):
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    validator_class = validators.validator_for(schema, default=None)
    if validator_class is None:
        print("the schema names no dialect this validator knows", file=sys.stderr)
        return 2
    try:
        validator_class.check_schema(schema)
    except exceptions.SchemaError as error:
        print(f"not a well-formed schema: {error.message}", file=sys.stderr)
        return 2
    validator = validator_class(schema)
    for directory in dirs:
        try:
            with open(f"{directory}/manifest.json", encoding="utf-8") as f:
                manifest = json.load(f)
        except (OSError, ValueError):
            print("unreadable")
            continue
        print("valid" if validator.is_valid(manifest) else "invalid")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
