/* Loads the engine installed beside the core library; argv[1] says whether one is expected there. */
#include <stdio.h>
#include <stdlib.h>

#include "qorvax/qorvax.h"

int main(int argc, char** argv) {
    int loaded = -1;
    const int expected = argc > 1 ? atoi(argv[1]) : 0;
    if (qvx_abi_version() != QVX_ABI_VERSION) {
        fprintf(stderr, "ABI version %d, header %d\n", qvx_abi_version(), QVX_ABI_VERSION);
        return 1;
    }
    if (qvx_initialize(0, &loaded) != QVX_OK || loaded != expected) {
        fprintf(stderr, "engine beside the library: loaded %d, expected %d (%s)\n", loaded, expected,
                qvx_last_error());
        return 1;
    }
    printf("ABI %d, engine loaded %d\n", qvx_abi_version(), loaded);
    return 0;
}
