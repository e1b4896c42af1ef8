#!/bin/sh
# installcheck.sh PYTHON BUILD_DIR SOURCE_DIR SCRATCH PACKAGE_DIR
# cmake --install into SCRATCH/prefix, then `python -m zynvistrel list` and help(zynvistrel) from there;
# pip install of a copy of the source (no network, no build isolation) into SCRATCH/pip, then the same
# with the build tree's libraries. Nothing of the build tree's Python path is visible to either.
set -eu
python=$1 build=$2 source=$3 scratch=$4 packages=$5
rm -rf "$scratch"
mkdir -p "$scratch"
unset PYTHONPATH ZYN_LIB_DIR
cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log"
out=$(cd "$scratch" && PYTHONPATH="$scratch/prefix/$packages" "$python" -m zynvistrel list)
echo "$out"
echo "$out" | grep -q "5101" || { echo "installed package: camera 5101 not listed"; exit 1; }
doc=$(cd "$scratch" && PYTHONPATH="$scratch/prefix/$packages" PAGER=cat "$python" -c "import zynvistrel; help(zynvistrel)")
echo "$doc" | grep -q "class Camera" || { echo "help(zynvistrel) lacks the Camera class"; exit 1; }
echo "$doc" | grep -q "$scratch/prefix" || { echo "help(zynvistrel) is not the installed package"; exit 1; }

cp -r "$source" "$scratch/source"
rm -rf "$scratch/source/tests" "$scratch/source/build" "$scratch/source"/*.egg-info
(cd "$scratch" && PIP_NO_INDEX=1 "$python" -m pip install --quiet --no-build-isolation --no-deps \
    --target "$scratch/pip" "$scratch/source")
out=$(cd "$scratch" && PYTHONPATH="$scratch/pip" ZYN_LIB_DIR="$scratch/prefix/lib" "$python" -m zynvistrel list)
echo "$out" | grep -q "5201" || { echo "pip-installed package: camera 5201 not listed"; exit 1; }
echo "installed package: ok"
