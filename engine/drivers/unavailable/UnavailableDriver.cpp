/*
 * Throws with the driver's name; not returning lets Open omit a result.
 */
#include "engine/drivers/unavailable/UnavailableDriver.h"

#include "engine/core/EngineError.h"

namespace TavorenDrv {

void UnavailableDriver::Fail() const { throw EngineError(ErrorCode::DriverNotAvailable, m_sName); }

}  // namespace TavorenDrv
