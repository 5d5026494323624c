// Keeps the fuzz build exercised until the readers of outside data have their own targets.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < size; i++) {
        sum += data[i];
    }
    return 0;
}
