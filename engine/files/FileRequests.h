// The file requests of the entry: open, create and close,
// reads and writes, positions, locks, nulls, states and clearing a record.
// Properties and blob contents have their own classes; binding a file for
// Evaluate belongs to the session.
#pragma once

#include <string>

#include "bridge/TavWire.h"
#include "engine/driver/Driver.h"

namespace TavorenDrv {

class OpenFile;
class Request;

class FileRequests {
public:
    static bool Handles(int32_t op);
    static void Handle(Request& r);

    // The request's TavFile; InvalidArgument when it carries none.
    static TavFile& FileOf(const Request& r);
    // The file's name for error texts: the open file's, else the pending or
    // declared NAME. Never the OWNER.
    static std::string NameOf(const TavFile* f);
    // The identity the next open or create will use.
    static TableIdentity Identity(const TavFile& f);
    // The open file of the request's TavFile; FileNotOpen when there is none.
    static OpenFile& Open(const Request& r);
    // The catalog key that the request's TavKey stands for; InvalidKey when
    // the key is missing or not one of the file's.
    static const KeyDef* KeyOf(const TavFile& f, const OpenFile& file, const TavKey* key);
    static int32_t KeyNumber(const TavFile& f, const TavKey* key);
};

}  // namespace TavorenDrv
