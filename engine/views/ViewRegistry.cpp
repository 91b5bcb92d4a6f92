/*
 * Holds the process's single view table, built on first use.
 */
#include "engine/views/ViewRegistry.h"

namespace TavorenDrv {

ViewRegistry& ViewRegistry::Instance() {
    static ViewRegistry registry;
    return registry;
}

}  // namespace TavorenDrv
