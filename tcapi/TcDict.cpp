/*
 * Starts the dictionary empty and deletes it with its last reference.
 */
#include "tcapi/TcDict.h"

CTcDict::CTcDict() { m_dict.Clear(TRUE); }

int CTcDict::Release() {
    // Kept in a local because the object may be gone afterwards.
    const int left = --m_nRef;
    if (left == 0) delete this;
    return left;
}
