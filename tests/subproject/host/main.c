/* The host's program: the C ABI it was compiled against is the one the library it links reports. */
#include <stdio.h>

#include "qorvax/qorvax.h"

int main(void) {
    if (qvx_abi_version() != QVX_ABI_VERSION) {
        fprintf(stderr, "ABI version %d, header %d\n", qvx_abi_version(), QVX_ABI_VERSION);
        return 1;
    }
    printf("core ABI %d through add_subdirectory\n", qvx_abi_version());
    return 0;
}
