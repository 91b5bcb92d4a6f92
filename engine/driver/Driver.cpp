/*
 * Turns the wire form of an open mode into access and sharing, decides whether two openers of a
 * table conflict, and gives the default answer of a driver that keeps no columns.
 */
#include "engine/driver/Driver.h"

#include "engine/core/EngineError.h"

namespace TavorenDrv {

OpenMode OpenMode::FromWire(int32_t mode) {
    OpenMode m;
    switch (mode & 0x0F) {
        case 0:
            m.eAccess = Access::Read;
            break;
        case 1:
            m.eAccess = Access::Write;
            break;
        case 2:
            m.eAccess = Access::ReadWrite;
            break;
        default:
            throw EngineError(ErrorCode::InvalidArgument, "open mode " + std::to_string(mode));
    }
    // 0 and 1 both give Exclusive. Mode 0x42 has low nibble 2 and high nibble 4: ReadWrite with
    // DenyNone.
    switch ((mode >> 4) & 0x0F) {
        case 0:
        case 1:
            m.eSharing = Sharing::Exclusive;
            break;
        case 2:
            m.eSharing = Sharing::DenyWrite;
            break;
        case 3:
            m.eSharing = Sharing::DenyRead;
            break;
        case 4:
            m.eSharing = Sharing::DenyNone;
            break;
        default:
            throw EngineError(ErrorCode::InvalidArgument, "open mode " + std::to_string(mode));
    }
    // The switches see one nibble each, so 0x142 would pass them as 0x42; its higher bit is caught
    // here.
    if ((mode & ~0xFF) != 0) {
        throw EngineError(ErrorCode::InvalidArgument, "open mode " + std::to_string(mode));
    }
    return m;
}

namespace {

bool Denies(Sharing sharing, Access access) {
    switch (sharing) {
        case Sharing::Exclusive:
            return true;
        case Sharing::DenyWrite:
            // ReadWrite is refused as well as Write, since it includes writing.
            return access != Access::Read;
        case Sharing::DenyRead:
            return access != Access::Write;
        case Sharing::DenyNone:
            return false;
    }
    return true;
}

}  // namespace

// Tested both ways: a reader with DenyNone still conflicts with an Exclusive opener, whichever of
// the two is `this`.
bool OpenMode::ConflictsWith(const OpenMode& other) const {
    return Denies(other.eSharing, eAccess) || Denies(eSharing, other.eAccess);
}

}  // namespace TavorenDrv

namespace TavorenDrv {

StoredColumns IDriver::DescribeColumns(const TableIdentity& /*id*/, const Catalog& /*catalog*/) {
    throw EngineError(ErrorCode::NotSupported,
                      "the " + std::string(Name()) + " driver keeps no columns to describe");
}

}  // namespace TavorenDrv
