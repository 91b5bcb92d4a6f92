/*
 * Stops the engine by handing TAV_OP_STOP to RequestPath's control call.
 */
#include "bridge/Termination.h"

#include "bridge/RequestPath.h"

namespace Tavoren {

void Termination::TerminateRTL() { RequestPath::SendEngineControl(TAV_OP_STOP); }

}  // namespace Tavoren
