/* What a C translation unit sees of the public records: offsets and sizes as its compiler laid
 * them out, and a record it filled, so the C++ test can compare both languages and standards. */
#ifndef ZYN_TEST_LAYOUT_PROBE_H
#define ZYN_TEST_LAYOUT_PROBE_H

#include <stddef.h>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LayoutEntry {
    const char* name; /* "Type" for a size, "Type.member" for an offset */
    size_t value;
} LayoutEntry;

/* Each probe is the same source built as C99 and as C11; tables end with a null name. */
extern const LayoutEntry zyn_layout_c99[];
extern const LayoutEntry zyn_layout_c11[];

/* Codes as the C compiler sees them, in a fixed order (see the probe source). */
extern const uint32_t zyn_codes_c99[];
extern const uint32_t zyn_codes_c11[];
extern const size_t zyn_code_count;

/* A WRITE record of camera "C", serial 7, bus 1, node 2, offset 0xF0F00800, value 0x82000010. */
void zyn_fill_write_record_c99(BusEventRecord* out);
void zyn_fill_write_record_c11(BusEventRecord* out);

#ifdef __cplusplus
}
#endif

#endif
