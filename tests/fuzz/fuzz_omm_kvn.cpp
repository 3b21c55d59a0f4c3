// Feeds arbitrary bytes to the OMM KVN reader and checks what it makes of
// them (tests/fuzz/omm_check.h); the format detection sees them too.
#include "omm_check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text((const char *)data, size);
    detect_format(text);
    check_omm(read_omm_kvn(text));
    return 0;
}
