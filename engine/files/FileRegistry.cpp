/*
 * Creates the single registry on the first call; C++ makes that initialization happen once even
 * between threads.
 */
#include "engine/files/FileRegistry.h"

namespace TavorenDrv {

FileRegistry& FileRegistry::Instance() {
    static FileRegistry registry;
    return registry;
}

}  // namespace TavorenDrv
