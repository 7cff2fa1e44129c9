#!/usr/bin/env python3
"""The release's freshness rule, tested on itself: `sbom.py check` over made-up states of
the archive.

  sbom_rule.py KIND [the options of sbom.py check that name what KIND embeds]

The archive in which every component is offered at exactly the version embedded (the state
after a build that followed it) must pass; for each component in turn, the same archive
offering that one a newer version must fail, naming it. So the check can pass only by
comparing every component it lists, never vacuously. Prints one line per case and exits 1
when any case goes the wrong way.
"""

import argparse
import json
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "scripts"))
import sbom  # noqa: E402


def check(kind, prefixes, archive):
    """Runs sbom.py check for kind against the archive state archive: its status and
    stderr."""
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as state:
        json.dump(archive, state)
    try:
        done = subprocess.run([sys.executable, str(ROOT / "scripts" / "sbom.py"), "check", kind,
                               *prefixes, "--archive", state.name],
                              stderr=subprocess.PIPE, text=True)
    finally:
        Path(state.name).unlink()
    return done.returncode, done.stderr.strip()


def main():
    kind, prefixes = sys.argv[1], sys.argv[2:]
    parser = argparse.ArgumentParser()
    for option in ("--curl", "--cares", "--arm64-curl", "--arm64-cares", "--ca-certificates"):
        parser.add_argument(option)
    found = sbom.embedded(kind, parser.parse_args(prefixes))
    followed = {c["package"] or c["source"]: c["version"] for c in found}
    failures = 0

    status, said = check(kind, prefixes, followed)
    right = status == 0 and not said
    failures += not right
    print(f"{'ok' if right else 'WRONG'}: {kind}: the archive followed passes{'' if right else ': ' + said}")

    for c in found:
        name = c["package"] or c["source"]
        newer = dict(followed, **{name: c["version"] + "+1"})
        status, said = check(kind, prefixes, newer)
        right = status == 1 and f"{c['name']} {c['version']} is older" in said
        failures += not right
        print(f"{'ok' if right else 'WRONG'}: {kind}: a newer {name} in the archive fails"
              f"{'' if right else f' (status {status}: {said})'}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
