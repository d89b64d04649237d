/* Marks the symbols that leave the core library; everything else is hidden. */
#ifndef QORVAX_EXPORT_H
#define QORVAX_EXPORT_H
#define QVX_API __attribute__((visibility("default")))
#endif
