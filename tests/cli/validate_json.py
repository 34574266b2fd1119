"""Checks that every line of a file is one JSON object valid against one definition of
docs/velmora-json.schema.json:  validate_json.py SCHEMA DEFINITION FILE
Prints each line that fails with the reason and exits 1; exits 0 when all pass."""
import json
import sys

import jsonschema


def main():
    schema_path, definition, lines_path = sys.argv[1:4]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    if definition not in schema["$defs"]:
        print(f"no definition {definition!r} in {schema_path}")
        return 1
    root = {"$schema": schema["$schema"], "$defs": schema["$defs"], "$ref": f"#/$defs/{definition}"}
    validator = jsonschema.Draft202012Validator(root)
    failures = 0
    lines = 0
    with open(lines_path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip():
                continue
            lines += 1
            try:
                value = json.loads(line)
            except json.JSONDecodeError as error:
                print(f"line {number}: not JSON ({error}): {line.strip()}")
                failures += 1
                continue
            for error in validator.iter_errors(value):
                print(f"line {number}: {error.message} at {list(error.absolute_path)}: {line.strip()}")
                failures += 1
                break
    if lines == 0:
        print("no JSON lines to check")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
