/*
 * Steps through a file's records, positioning on the first move and advancing with Next(), using
 * the file's own position and record.
 */
#include "files/TavFileEnumerator.h"

#include "files/CFile.h"
#include "platform/ErrData.h"

namespace Tavoren {

TavFileEnumerator::TavFileEnumerator(CFile& file, CKey* key) : m_file(&file), m_key(key) {}

void TavFileEnumerator::Reset() {
    if (m_key == nullptr) {
        m_file->Set();
    } else {
        m_file->Set(m_key, m_key);
    }
}

bool TavFileEnumerator::MoveNext() {
    if (m_bFirst) {
        Reset();
        m_bFirst = false;
    }
    m_file->Next();
    // Any error ends the walk, not just the end of the file.
    return ErrData::CurrentErrorCode() == 0;
}

std::unique_ptr<CGroup> TavFileEnumerator::Current() const {
    // A copy, because the next move reuses the file's record.
    return m_file->__TAV_GetRecord()->__TAV____Clone();
}

TavFileIterator::TavFileIterator(TavFileEnumerator enumerator)
    : m_enumerator(enumerator), m_valid(m_enumerator.MoveNext()) {}

TavFileIterator& TavFileIterator::operator++() {
    m_valid = m_enumerator.MoveNext();
    return *this;
}

}  // namespace Tavoren
