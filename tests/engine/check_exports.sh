#!/bin/sh
# The core library exports the binding accessor and the C ABI (qvx_*), nothing else.
set -eu
lib="$1"
symbols=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v -x -e _init -e _fini -e _edata -e _end -e __bss_start)
echo "$symbols" | grep -q -x GetFastDeployApiGlobalObject || { echo "GetFastDeployApiGlobalObject is not exported"; exit 1; }
unexpected=$(echo "$symbols" | grep -v -x -e GetFastDeployApiGlobalObject -e 'qvx_[A-Za-z0-9_]*' || true)
if [ -n "$unexpected" ]; then
  echo "unexpected exports:"; echo "$unexpected"; exit 1
fi
echo "exports: $(echo "$symbols" | tr '\n' ' ')"
