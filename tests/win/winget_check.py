#!/usr/bin/python3
"""Checks a winget manifest folder: each file against winget's schema for its type, and the three agreeing.

Usage: winget_check.py FOLDER INSTALLER SCHEMAS. Each YAML file of FOLDER is validated against
SCHEMAS/manifest.<ManifestType>.<ManifestVersion>.json (JSON Schema draft 7); the version,
installer and default-locale files must all be there, name one package and version, and the
installer file must carry INSTALLER's SHA-256. Prints one line per problem; exit code 1 if any.
"""

import hashlib
import json
import os
import sys

import jsonschema
import yaml


def main(folder, installer, schemas):
    problems = []
    manifests = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            doc = yaml.safe_load(f)
        kind = doc.get("ManifestType")
        schema_file = os.path.join(schemas, f"manifest.{kind}.{doc.get('ManifestVersion')}.json")
        if not os.path.exists(schema_file):
            problems.append(f"{name}: no schema for {kind} {doc.get('ManifestVersion')}")
            continue
        with open(schema_file, encoding="utf-8") as f:
            validator = jsonschema.Draft7Validator(json.load(f))
        for error in validator.iter_errors(doc):
            problems.append(f"{name}: {'/'.join(map(str, error.absolute_path))}: {error.message}")
        manifests[kind] = doc
    for kind in ("version", "installer", "defaultLocale"):
        if kind not in manifests:
            problems.append(f"no {kind} manifest")
    if {(d.get("PackageIdentifier"), d.get("PackageVersion")) for d in manifests.values()}.__len__() > 1:
        problems.append("the files name different packages or versions")
    with open(installer, "rb") as f:
        sha = hashlib.sha256(f.read()).hexdigest().upper()
    listed = [i.get("InstallerSha256", "").upper() for i in manifests.get("installer", {}).get("Installers", [])]
    if sha not in listed:
        problems.append(f"the installer's SHA-256 {sha} is not the manifest's {listed}")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
