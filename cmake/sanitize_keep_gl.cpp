// Linked into every program of a sanitizer build only. Mesa unloads its software GL driver when
// the last display closes, but blocks it allocated for the life of the process stay; once the
// driver's globals are unmapped nothing points at them, and LeakSanitizer, which runs at exit,
// reports them as leaks in an unknown module that no suppression can name. Loading the driver
// once more with RTLD_NODELETE keeps it mapped to the end, and those blocks reachable.
#include <dlfcn.h>

namespace {

[[maybe_unused]] const void* const kKeptDriver =
    dlopen(CARSTYLER_DRI_DIR "/swrast_dri.so", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);

}  // namespace
