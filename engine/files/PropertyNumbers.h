// Property numbers the engine answers beyond the ones the library itself
// names in bridge/TavWire.h. docs/drivers.md lists them all.
#pragma once

namespace TavorenDrv {

enum : int32_t {
    kPropDriver = 29480,   // the driver's name
    kPropRecords = 29481,  // records in the file
    kPropFieldCount = 29482,
    kPropFieldType = 29483,  // index: field number; "LONG", "STRING" ...
    kPropFieldSize = 29484,  // bytes of one element
    kPropFieldDims = 29485,  // "3,4"; empty for a scalar
    kPropFieldPicture = 29486,
    kPropKeyCount = 29487,
    kPropMemoCount = 29488,
    kPropRecordLength = 29489,
    kPropFieldName = 29490,    // the field's external name
    kPropFieldPlaces = 29491,  // decimal places of DECIMAL and PDECIMAL
    kPropBlobSize = 29492,     // blob property: bytes of the current record's blob
    // Index 0: the columns the declaration stores; 1: the stored table's.
    // One line per column, "name<TAB>type"; for the file closed or open.
    kPropColumns = 29493
};

}  // namespace TavorenDrv
