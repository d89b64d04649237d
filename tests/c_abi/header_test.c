/* The public header must stay plain C: this file only has to compile as strict C99. */
#include "qorvax/qorvax.h"

int qvx_header_test_uses_types(void);

int qvx_header_test_uses_types(void) {
    qvx_plate plate;
    qvx_status status = QVX_OK;
    plate.conf = 0.0f;
    return (int)status + (int)plate.conf + (int)sizeof(qvx_results*) * 0 + (int)(QVX_NO_IMAGE + 1);
}
