#!/bin/sh
# Rebuilds the generated tables that the tree holds, from named data:
#
#   src/idna/tables_data.cpp    the UTS #46 mapping table and the joining types of the idna
#                               package, the other properties from Python's unicodedata
#   src/text/column_tables.cpp  Python's unicodedata
#   src/charset/tables_*.cpp    Python's codecs
#
# The data is Debian 12's: /usr/bin/python3 (Python 3.11, whose unicodedata is Unicode
# 14.0.0) and python3-idna (idna 3.3, Unicode 14.0.0). Other versions stop the script
# before anything is written, as they would give other tables: moving to new data means
# changing the versions named below, regenerating, and reviewing what changed.
#
#   regenerate-tables.sh [ROOT]
#
# writes into ROOT's src/ (this checkout's by default; scripts/check-tables.sh gives an
# empty folder). PYTHON names another interpreter, PICLINK_IDNA_DATA_DIR another folder of
# the idna package, both still of the named versions.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root}
python=${PYTHON:-/usr/bin/python3}
idna=${PICLINK_IDNA_DATA_DIR:-/usr/lib/python3/dist-packages/idna}
python_version=3.11
unicode_version=14.0.0
idna_version=3.3

# The versions of the data at hand: Python's, its unicodedata's, and the idna package's
# and its mapping table's.
found=$("$python" - "$idna" <<'PY'
import importlib.util, sys, unicodedata
def version(name):
    location = importlib.util.spec_from_file_location(name, f"{sys.argv[1]}/{name}.py")
    module = importlib.util.module_from_spec(location)
    location.loader.exec_module(module)
    return module.__version__
sys.dont_write_bytecode = True
print(f"{sys.version_info.major}.{sys.version_info.minor} {unicodedata.unidata_version} "
      f"{version('package_data')} {version('uts46data')}")
PY
) || {
  echo "regenerate-tables: cannot read the data's versions with $python from $idna" \
    "(install python3 and python3-idna, or set PYTHON and PICLINK_IDNA_DATA_DIR)" >&2
  exit 1
}
named="$python_version $unicode_version $idna_version $unicode_version"
if [ "$found" != "$named" ]; then
  echo "regenerate-tables: the data named is Python, Unicode, idna, its Unicode: $named;" \
    "found $found ($python, $idna)" >&2
  exit 1
fi

mkdir -p "$out/src/idna" "$out/src/text" "$out/src/charset"
tables="$root/scripts/tables"
"$python" -B "$tables/idna_tables.py" "$idna" "$out/src/idna/tables_data.cpp"
"$python" -B "$tables/column_tables.py" "$out/src/text/column_tables.cpp"
"$python" -B "$tables/charset_tables.py" "$out/src/charset"
