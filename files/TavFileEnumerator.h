// Walks a file's records with the program's ordinary iteration: record order,
// or the order of a key. The first step positions the file at its start;
// every step reads the next record; iteration ends at the first failed read,
// whose failure stays in the runtime error state.
//
//   for (std::unique_ptr<CGroup> rec : file) ...   // begin()/end() of CFile
//
// Each element is a separate copy of the record as it stood after its read.
#pragma once

#include <memory>

#include "record/CGroup.h"

namespace Tavoren {

class CFile;
class CKey;

class TavFileEnumerator {
public:
    // Sends nothing: the first MoveNext positions the file.
    explicit TavFileEnumerator(CFile& file, CKey* key = nullptr);

    // Positions the file at its start: Set() in record order, Set(key, key)
    // in key order, the record stored first. Outcomes are not examined.
    void Reset();
    // Reads the next record; true when the error state shows success.
    bool MoveNext();
    // A clone of the file's record object.
    std::unique_ptr<CGroup> Current() const;

private:
    CFile* m_file;
    CKey* m_key;
    bool m_bFirst = true;
};

class TavFileSentinel {};

// What range-for walks: it steps once on creation, so it stands on the first
// element or at the end.
class TavFileIterator {
public:
    explicit TavFileIterator(TavFileEnumerator enumerator);
    std::unique_ptr<CGroup> operator*() const { return m_enumerator.Current(); }
    TavFileIterator& operator++();
    bool operator==(TavFileSentinel) const { return !m_valid; }

private:
    TavFileEnumerator m_enumerator;
    bool m_valid;
};

}  // namespace Tavoren
