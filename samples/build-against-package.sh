#!/bin/sh
# Builds the sample host against the Qorvax.Core package packed in a CMake build tree, from a package
# folder of its own (so no earlier copy of the package is reused), restored from the packed package's
# folder alone (the sample needs no other package), and runs it on one image twice: as a portable build and
# as a linux-x64 publish, the two output layouts a host can have.
# Usage: samples/build-against-package.sh <cmake build dir> <image file> [--expect-plate]
set -eu
build=$(cd "$1" && pwd)
image=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
project=$here/Qorvax.Sample/Qorvax.Sample.csproj
out=$build/dotnet/sample
packages=$out/packages
rm -rf "$out"
# The version that build tree packed, so that the sample names no version of its own.
version=$(ls "$build/nuget" | sed -n 's/^Qorvax\.Core\.\([0-9][0-9.]*\)\.nupkg$/\1/p' | sort -V | tail -n 1)
[ -n "$version" ] || { echo "no Qorvax.Core package in $build/nuget" >&2; exit 1; }
restore="--packages $packages --source $build/nuget -nodeReuse:false -p:UseSharedCompilation=false -p:QorvaxCoreVersion=$version"

dotnet build "$project" -c Release -nologo -v:quiet --artifacts-path "$out" $restore
echo "== portable build"
dotnet "$out/bin/Qorvax.Sample/release/Qorvax.Sample.dll" "$image" "$@"

dotnet publish "$project" -c Release -nologo -v:quiet -r linux-x64 --self-contained false \
  --artifacts-path "$out" $restore
echo "== linux-x64 publish"
"$out/publish/Qorvax.Sample/release_linux-x64/Qorvax.Sample" "$image" "$@"
